#include "shared/platform/Win32FileInfo.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utility>

CWin32FileInfo::CWin32FileInfo(std::string folder, std::vector<std::string> names, std::string directory)
    : m_folder(std::move(folder)), m_names(std::move(names)), m_directory(std::move(directory))
{
    ReadCurrent();
}

CWin32FileInfo::~CWin32FileInfo() = default;

CText CWin32FileInfo::GetFullPath()
{
    if (m_names.empty())
    {
        return CText();
    }
    const std::string full = m_directory + m_names[m_position];
    return CText(full.c_str());
}

void CWin32FileInfo::GetName(IText& name)
{
    name.SetText(m_names.empty() ? "" : m_names[m_position].c_str());
}

std::uint64_t CWin32FileInfo::GetSize()
{
    return m_size;
}

bool CWin32FileInfo::MoveNext()
{
    if (m_position + 1 >= m_names.size())
    {
        return false;
    }
    ++m_position;
    ReadCurrent();
    return true;
}

void CWin32FileInfo::ReadCurrent()
{
    m_attributes = 0;
    m_size = 0;
    m_lastWriteTime = 0;
    if (m_names.empty())
    {
        return;
    }
    std::string path = m_folder;
    if (!path.empty() && path.back() != '/')
    {
        path += '/';
    }
    path += m_names[m_position];
    struct stat info = {};
    // An entry that vanished since the search keeps its name and reports nothing else.
    if (::stat(path.c_str(), &info) != 0)
    {
        return;
    }
    if (S_ISDIR(info.st_mode))
    {
        m_attributes |= kDirectory;
    }
    else
    {
        m_size = static_cast<std::uint64_t>(info.st_size);
    }
    if (::access(path.c_str(), W_OK) != 0)
    {
        m_attributes |= kReadOnly;
    }
    m_lastWriteTime = static_cast<std::int64_t>(info.st_mtime);
}
