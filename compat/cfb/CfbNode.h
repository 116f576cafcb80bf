#pragma once

#include "compat/cfb/CfbName.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One storage or stream of an open compound file, as the file object keeps it in
// memory. Handles hold nodes by shared pointer, so a node outlives its removal from
// the tree for as long as a handle still refers to it (and then reports "reverted").
// Every field is guarded by the owning file's lock.
struct SCfbNode
{
    static constexpr std::uint8_t kStorage = 1;
    static constexpr std::uint8_t kStream = 2;
    static constexpr std::uint8_t kRoot = 5;
    static constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;

    SCfbNode() = default;
    SCfbNode(const SCfbNode&) = delete;
    SCfbNode& operator=(const SCfbNode&) = delete;
    ~SCfbNode();

    bool IsStorage() const { return type != kStream; }

    std::uint8_t type = kStream;
    std::u16string name;
    std::array<std::uint8_t, 16> clsid{};
    std::uint32_t stateBits = 0;
    std::uint64_t creationTime = 0;
    std::uint64_t modifiedTime = 0;

    // The directory slot and the sibling tree links as they are (or will be) on disk.
    std::uint32_t dirIndex = kNoEntry;
    std::uint32_t left = kNoEntry;
    std::uint32_t right = kNoEntry;
    std::uint32_t child = kNoEntry;
    std::uint8_t color = 1;

    // Streams: the size and the sector chain, in mini sectors while the size is below
    // the mini-stream cut-off and in regular sectors from it on. The root: the mini
    // stream's size and chain.
    std::uint64_t size = 0;
    std::vector<std::uint32_t> chain;

    // Storages: the children in the format's sibling order. Names are unique in the
    // files we write; foreign files may hold siblings whose names compare equal (they
    // differ in case, or were cut to 31 units), which keep their order on disk.
    std::multimap<std::u16string, std::shared_ptr<SCfbNode>, CCfbName::Less> children;
    SCfbNode* parent = nullptr;

    bool open = false;
    bool reverted = false;
};
