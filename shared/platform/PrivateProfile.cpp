#include "shared/platform/PrivateProfile.h"

#include "shared/platform/Win32SystemInfo.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr auto kLockWait = std::chrono::seconds(5);
constexpr auto kLockPoll = std::chrono::milliseconds(5);

std::string_view Trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
    {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y)
                      {
                          auto fold = [](char c)
                          { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
                          return fold(x) == fold(y);
                      });
}

// The file's lines without their line ends; a UTF-8 byte-order mark stays on the first line.
std::optional<std::vector<std::string>> ReadLines(const std::string& path, bool& missing)
{
    missing = false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        missing = errno == ENOENT;
        return std::nullopt;
    }
    std::string content;
    char buffer[8192];
    for (;;)
    {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got < 0)
        {
            close(fd);
            return std::nullopt;
        }
        if (got == 0)
        {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size())
    {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
        {
            end = content.size();
        }
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string_view WithoutByteOrderMark(std::string_view line, std::size_t index)
{
    if (index == 0 && line.substr(0, 3) == "\xEF\xBB\xBF")
    {
        line.remove_prefix(3);
    }
    return line;
}

// The section name of a header line, or nothing for any other line.
std::optional<std::string_view> SectionOf(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
    {
        return std::nullopt;
    }
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
    {
        return std::nullopt;
    }
    return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line (its value in value), or nothing for any other line.
std::optional<std::string_view> KeyOf(std::string_view line, std::string_view* value = nullptr)
{
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[')
    {
        return std::nullopt;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
    {
        return std::nullopt;
    }
    if (value)
    {
        *value = Trim(line.substr(equals + 1));
    }
    return Trim(line.substr(0, equals));
}

// Where a section's lines lie: its header and the end of its body (one past its last line).
struct SSectionSpan
{
    std::size_t header = 0;
    std::size_t end = 0;
};

std::optional<SSectionSpan> FindSection(const std::vector<std::string>& lines, std::string_view section)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const std::optional<std::string_view> name = SectionOf(WithoutByteOrderMark(lines[i], i));
        if (!name || !EqualNoCase(*name, section))
        {
            continue;
        }
        SSectionSpan span{i, i + 1};
        while (span.end < lines.size() && !SectionOf(lines[span.end]))
        {
            ++span.end;
        }
        return span;
    }
    return std::nullopt;
}

constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

// The line of the key in the section (kNoLine when either is missing).
std::size_t FindKey(const std::vector<std::string>& lines, const std::optional<SSectionSpan>& span,
                    std::string_view key)
{
    if (!span)
    {
        return kNoLine;
    }
    for (std::size_t i = span->header + 1; i < span->end; ++i)
    {
        const std::optional<std::string_view> name = KeyOf(lines[i]);
        if (name && EqualNoCase(*name, key))
        {
            return i;
        }
    }
    return kNoLine;
}

std::string CutToLimit(std::string_view value)
{
    if (value.size() <= CPrivateProfile::kMaxValue)
    {
        return std::string(value);
    }
    std::size_t length = CPrivateProfile::kMaxValue;
    // Step back over continuation bytes so no character is cut in half.
    while (length > 0 && (static_cast<unsigned char>(value[length]) & 0xC0) == 0x80)
    {
        --length;
    }
    return std::string(value.substr(0, length));
}

bool WriteAll(int fd, const std::string& data)
{
    std::size_t written = 0;
    while (written < data.size())
    {
        const ssize_t done = write(fd, data.data() + written, data.size() - written);
        if (done < 0 && errno == EINTR)
        {
            continue;
        }
        if (done <= 0)
        {
            return false;
        }
        written += static_cast<std::size_t>(done);
    }
    return true;
}

// Replaces the file with the lines, through a temporary file in the same folder.
bool ReplaceFile(const std::string& path, const std::vector<std::string>& lines)
{
    std::string content;
    for (const std::string& line : lines)
    {
        content += line;
        content += "\r\n";
    }
    mode_t mode = 0600;
    struct stat existing
    {
    };
    if (stat(path.c_str(), &existing) == 0)
    {
        mode = existing.st_mode & 07777;
    }
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    const bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
    if (close(fd) != 0 || !ok || rename(temporary.c_str(), path.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Holds the advisory lock of a folder while it lives; writers of every file in it take turns.
class CFolderLock
{
public:
    explicit CFolderLock(const std::string& folder)
    {
        m_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
        {
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        for (;;)
        {
            if (flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            {
                m_held = true;
                return;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
            {
                return;
            }
            std::this_thread::sleep_for(kLockPoll);
        }
    }
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;
    ~CFolderLock()
    {
        if (m_fd >= 0)
        {
            close(m_fd); // also gives the lock back
        }
    }
    bool IsHeld() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

bool CreateFolderTree(const std::string& folder)
{
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1))
    {
        const std::string part = slash == std::string::npos ? folder : folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        {
            return false;
        }
        if (slash == std::string::npos)
        {
            break;
        }
    }
    struct stat info
    {
    };
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool BreaksLines(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Applies one change to the lines; false when nothing needs saving.
bool ApplyChange(std::vector<std::string>& lines, std::string_view section, const char* key,
                 const char* value)
{
    const std::optional<SSectionSpan> span = FindSection(lines, section);
    if (!key)
    {
        if (!span)
        {
            return false;
        }
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(span->header),
                    lines.begin() + static_cast<std::ptrdiff_t>(span->end));
        return true;
    }
    const std::size_t line = FindKey(lines, span, Trim(key));
    if (!value)
    {
        if (line == kNoLine)
        {
            return false;
        }
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line));
        return true;
    }
    std::string entry = std::string(Trim(key)) + "=" + value;
    if (line != kNoLine)
    {
        lines[line] = std::move(entry);
        return true;
    }
    if (span)
    {
        // After the section's last entry, ahead of the blank lines that part it from the next.
        std::size_t at = span->end;
        while (at > span->header + 1 && Trim(lines[at - 1]).empty())
        {
            --at;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
        return true;
    }
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(std::move(entry));
    return true;
}

// The file a name stands for, and whether it lies in the suite's settings folder.
std::string Resolve(const char* fileName, bool& inSettingsFolder)
{
    inSettingsFolder = false;
    if (!fileName || !*fileName)
    {
        return {};
    }
    std::string path = fileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.front() == '/' || path.rfind("./", 0) == 0 || path.rfind("../", 0) == 0)
    {
        return path;
    }
    inSettingsFolder = true;
    return CWin32SystemInfo::ProductSettingsFolder() + "/" + path;
}
} // namespace

std::string CPrivateProfile::ResolvePath(const char* fileName)
{
    bool inSettingsFolder = false;
    return Resolve(fileName, inSettingsFolder);
}

std::string CPrivateProfile::GetString(const char* section, const char* key, const char* defaultValue,
                                       const char* fileName)
{
    const std::string fallback = CutToLimit(defaultValue ? defaultValue : "");
    const std::string path = ResolvePath(fileName);
    if (!section || !key || path.empty())
    {
        return fallback;
    }
    bool missing = false;
    const std::optional<std::vector<std::string>> lines = ReadLines(path, missing);
    if (!lines)
    {
        return fallback;
    }
    const std::optional<SSectionSpan> span = FindSection(*lines, Trim(section));
    const std::size_t line = FindKey(*lines, span, Trim(key));
    if (line == kNoLine)
    {
        return fallback;
    }
    std::string_view value;
    KeyOf((*lines)[line], &value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    {
        value = value.substr(1, value.size() - 2);
    }
    return CutToLimit(value);
}

bool CPrivateProfile::WriteString(const char* section, const char* key, const char* value,
                                  const char* fileName)
{
    bool inSettingsFolder = false;
    const std::string path = Resolve(fileName, inSettingsFolder);
    if (!section || path.empty() || BreaksLines(section) || std::strchr(section, ']'))
    {
        return false;
    }
    if (key && (BreaksLines(key) || std::strchr(key, '=') || Trim(key).empty() || Trim(key).front() == '[' ||
                Trim(key).front() == ';'))
    {
        return false;
    }
    if (key && value && BreaksLines(value))
    {
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    if (inSettingsFolder && !CreateFolderTree(folder))
    {
        return false;
    }
    CFolderLock lock(folder);
    if (!lock.IsHeld())
    {
        return false;
    }
    bool missing = false;
    std::optional<std::vector<std::string>> lines = ReadLines(path, missing);
    if (!lines)
    {
        if (!missing)
        {
            return false;
        }
        lines.emplace();
    }
    if (!ApplyChange(*lines, Trim(section), key, value))
    {
        return true;
    }
    return ReplaceFile(path, *lines);
}
