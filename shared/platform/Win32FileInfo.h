#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "shared/platform/IPlatformFileInfo.h"

#include <cstdint>
#include <string>
#include <vector>

// A file search: the entries of one folder whose names match a wildcard pattern, in byte order of
// their names, with the facts of the current one.
class CWin32FileInfo : public IPlatformFileInfo, public CRefCounted
{
public:
    // Attribute bits of the current entry.
    static constexpr std::uint32_t kReadOnly = 0x01;
    static constexpr std::uint32_t kDirectory = 0x10;

    // folder: where the names are looked up ("" the current folder); names: the matches, at least
    // one; directory: the folder text GetFullPath puts before the name ("" for none).
    CWin32FileInfo(std::string folder, std::vector<std::string> names, std::string directory);
    ~CWin32FileInfo() override;

    CText GetFullPath() override;
    void GetName(IText& name) override;
    std::uint64_t GetSize() override;

    // Moves to the next match; false when there is none (the info then stays on the last one).
    bool MoveNext();
    std::uint32_t GetAttributes() const { return m_attributes; }
    std::int64_t GetLastWriteTime() const { return m_lastWriteTime; }

private:
    void ReadCurrent();

    std::string m_folder;
    std::vector<std::string> m_names;
    std::size_t m_position = 0;
    std::uint32_t m_attributes = 0;
    std::int64_t m_lastWriteTime = 0;
    std::uint64_t m_size = 0;
    std::string m_directory;
};
