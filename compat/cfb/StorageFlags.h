#pragma once

#include <cstdint>

// Access, sharing and creation modes of the structured-storage calls (STGM_*),
// commit flags (STGC_*), element types (STGTY_*) and seek origins, with the
// standard values: they cross the model store's interfaces unchanged.
constexpr std::uint32_t STGM_DIRECT = 0x00000000u;
constexpr std::uint32_t STGM_FAILIFTHERE = 0x00000000u;
constexpr std::uint32_t STGM_READ = 0x00000000u;
constexpr std::uint32_t STGM_WRITE = 0x00000001u;
constexpr std::uint32_t STGM_READWRITE = 0x00000002u;
constexpr std::uint32_t STGM_SHARE_EXCLUSIVE = 0x00000010u;
constexpr std::uint32_t STGM_SHARE_DENY_WRITE = 0x00000020u;
constexpr std::uint32_t STGM_SHARE_DENY_READ = 0x00000030u;
constexpr std::uint32_t STGM_SHARE_DENY_NONE = 0x00000040u;
constexpr std::uint32_t STGM_CREATE = 0x00001000u;
constexpr std::uint32_t STGM_TRANSACTED = 0x00010000u;
constexpr std::uint32_t STGM_CONVERT = 0x00020000u;
constexpr std::uint32_t STGM_PRIORITY = 0x00040000u;
constexpr std::uint32_t STGM_DELETEONRELEASE = 0x04000000u;

constexpr std::uint32_t STGC_DEFAULT = 0;
constexpr std::uint32_t STGC_OVERWRITE = 1;
constexpr std::uint32_t STGC_ONLYIFCURRENT = 2;
constexpr std::uint32_t STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4;

constexpr std::uint32_t STGTY_STORAGE = 1;
constexpr std::uint32_t STGTY_STREAM = 2;

constexpr std::uint32_t STREAM_SEEK_SET = 0;
constexpr std::uint32_t STREAM_SEEK_CUR = 1;
constexpr std::uint32_t STREAM_SEEK_END = 2;
