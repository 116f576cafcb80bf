#pragma once

// What a compound file holds, as a map from element path ("S/Inner") to kind, size and
// CRC, read by ours or by python3-olefile, and the shell helpers that run olefile.

#include "compat/cfb/CfbName.h"
#include "compat/cfb/tests/CfbTestSupport.h"

#include <zlib.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace cfbtest
{
struct SElement
{
    bool storage = false;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;

    bool operator==(const SElement&) const = default;
};
using CListing = std::map<std::string, SElement>;

inline void PrintTo(const SElement& element, std::ostream* out)
{
    *out << (element.storage ? "storage" : "stream") << ' ' << element.size << " crc " << std::hex
         << element.crc << std::dec;
}

inline std::uint32_t Crc(const std::vector<std::uint8_t>& bytes)
{
    return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Runs a shell command; false when it could not run or did not exit with 0.
inline bool RunCommand(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return false;
    }
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    {
        output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
    {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

inline const std::string kOlefileScript = std::string(CFB_TEST_SOURCE_DIR) + "/cfb_olefile.py";

// Everything below an open storage, every stream read whole.
inline CListing ListStorage(CCfbStorage& top)
{
    CListing listing;
    std::vector<std::pair<std::unique_ptr<CCfbStorage>, std::string>> work;
    auto visit = [&](CCfbStorage& storage, const std::string& prefix)
    {
        std::vector<SCfbStat> elements;
        EXPECT_EQ(storage.EnumElements(elements), S_OK);
        for (const auto& element : elements)
        {
            const std::string path = prefix + CCfbName::ToUtf8(element.name);
            if (element.type == STGTY_STORAGE)
            {
                listing[path] = SElement{true, 0, 0};
                std::unique_ptr<CCfbStorage> child;
                EXPECT_EQ(storage.OpenStorage(element.name, kOpenRead, child), S_OK) << path;
                if (child)
                {
                    work.emplace_back(std::move(child), path + "/");
                }
            }
            else
            {
                std::unique_ptr<CCfbStream> stream;
                EXPECT_EQ(storage.OpenStream(element.name, kOpenRead, stream), S_OK) << path;
                const auto bytes = stream ? ReadAll(*stream) : std::vector<std::uint8_t>{};
                EXPECT_EQ(bytes.size(), element.size) << path;
                listing[path] = SElement{false, bytes.size(), Crc(bytes)};
            }
        }
    };
    visit(top, "");
    while (!work.empty())
    {
        auto [storage, prefix] = std::move(work.back());
        work.pop_back();
        visit(*storage, prefix);
    }
    return listing;
}

inline CListing ListWithOurs(const std::string& path)
{
    std::unique_ptr<CCfbStorage> root;
    EXPECT_EQ(CCfbStorage::Open(path, kOpenRead, root), S_OK) << path;
    return root ? ListStorage(*root) : CListing{};
}

// One line of the olefile script's listing into listing; false for a line of another kind.
inline bool ParseOlefileLine(const std::string& line, CListing& listing)
{
    std::istringstream fields(line);
    std::string kind, name, size, crc;
    std::getline(fields, kind, '\t');
    std::getline(fields, name, '\t');
    if (kind == "D")
    {
        listing[name] = SElement{true, 0, 0};
        return true;
    }
    if (kind != "S")
    {
        return false;
    }
    std::getline(fields, size, '\t');
    std::getline(fields, crc, '\t');
    listing[name] =
        SElement{false, std::stoull(size), static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16))};
    return true;
}
} // namespace cfbtest
