#pragma once

#include "compat/cfb/CfbStorage.h"
#include "compat/cfb/CfbStream.h"
#include "compat/cfb/StorageFlags.h"
#include "compat/com/HResult.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace cfbtest
{
constexpr std::uint32_t kCreate = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE; // 0x1012
constexpr std::uint32_t kOpen = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;                 // 0x12
constexpr std::uint32_t kOpenRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// A scratch folder per test, removed afterwards.
class CTempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/cfbtest-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }

    std::filesystem::path m_folder;
};

inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes)
    {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

inline HRESULT WriteAll(CCfbStream& stream, const std::vector<std::uint8_t>& bytes)
{
    std::uint32_t written = 0;
    const HRESULT hr = stream.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
    return FAILED(hr) ? hr : (written == bytes.size() ? S_OK : E_FAIL);
}

// The whole stream from its start; the position ends at the end.
inline std::vector<std::uint8_t> ReadAll(CCfbStream& stream)
{
    SCfbStat stat;
    EXPECT_EQ(stream.Stat(stat), S_OK);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.size));
    EXPECT_EQ(stream.Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    std::uint32_t read = 0;
    EXPECT_EQ(stream.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &read), S_OK);
    EXPECT_EQ(read, bytes.size());
    return bytes;
}

inline void PutStream(CCfbStorage& storage, const std::u16string& name,
                      const std::vector<std::uint8_t>& bytes)
{
    std::unique_ptr<CCfbStream> stream;
    ASSERT_EQ(storage.CreateStream(name, kCreate, stream), S_OK);
    ASSERT_EQ(WriteAll(*stream, bytes), S_OK);
}

inline std::vector<std::uint8_t> GetStream(CCfbStorage& storage, const std::u16string& name)
{
    std::unique_ptr<CCfbStream> stream;
    EXPECT_EQ(storage.OpenStream(name, kOpenRead, stream), S_OK);
    return stream ? ReadAll(*stream) : std::vector<std::uint8_t>{};
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::uintmax_t FileSize(const std::string& path)
{
    return std::filesystem::file_size(path);
}
} // namespace cfbtest
