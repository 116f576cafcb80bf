#pragma once

// Scratch folders, file contents and child processes for the tests of files, folders and paths.

#include "shared/system/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A folder of its own under $TMPDIR (or /tmp), removed with everything in it at the end. Readable
// and searchable by every user, so that a child process without privileges can work in it.
class CScratchFolder
{
public:
    CScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvelle-files-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr)
        {
            ADD_FAILURE() << "no scratch folder";
            return;
        }
        m_path = buffer.data();
        ::chmod(m_path.c_str(), 0777);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;
    ~CScratchFolder()
    {
        if (m_path.empty())
        {
            return;
        }
        std::error_code ignored;
        // Folders a test made read-only must be writable again before their contents can go.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        {
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
            {
                ::chmod(it->path().c_str(), 0777);
            }
        }
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Sets an environment variable for the life of the object and restores the earlier value.
class CScopedEnvironment
{
public:
    CScopedEnvironment(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
        {
            m_hadValue = true;
            m_oldValue = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;
    ~CScopedEnvironment()
    {
        if (m_hadValue)
        {
            ::setenv(m_name.c_str(), m_oldValue.c_str(), 1);
        }
        else
        {
            ::unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    bool m_hadValue = false;
    std::string m_oldValue;
};

// Makes the current folder another one for the life of the object.
class CScopedCurrentFolder
{
public:
    explicit CScopedCurrentFolder(const std::string& folder) : m_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    CScopedCurrentFolder(const CScopedCurrentFolder&) = delete;
    CScopedCurrentFolder& operator=(const CScopedCurrentFolder&) = delete;
    ~CScopedCurrentFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_old, ignored);
    }

private:
    std::filesystem::path m_old;
};

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline bool PathExists(const std::string& path)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0;
}

inline mode_t ModeOf(const std::string& path)
{
    struct stat info = {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The names in a folder, sorted.
inline std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs body in a child process and returns its result (0 to 255), or -1 when the child did not end
// by itself within 30 s or died by a signal. With unprivileged set, a child of the superuser first
// becomes the user "nobody", so that permissions bind it as they bind every other user.
inline int RunInChild(const std::function<int()>& body, bool unprivileged)
{
    const pid_t child = ::fork();
    if (child < 0)
    {
        return -1;
    }
    if (child == 0)
    {
        if (unprivileged && ::geteuid() == 0)
        {
            const gid_t group = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(65534) != 0)
            {
                ::_exit(200);
            }
        }
        int result = 201;
        try
        {
            result = body();
        }
        catch (...)
        {
            result = 202;
        }
        ::_exit(result);
    }
    for (int waited = 0; waited < 3000; ++waited)
    {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
        {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        ::usleep(10 * 1000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
}

// The address space the process holds (bytes), 0 when /proc does not say: tests that cap it with
// RLIMIT_AS to show that hostile counts allocate nothing set the cap above this.
inline std::uint64_t AddressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("VmSize:", 0) == 0)
        {
            return std::stoull(line.substr(7)) * 1024;
        }
    }
    return 0;
}

// What RunWithAddressSpaceCap answers when /proc does not say how much the process holds.
constexpr int kNoAddressSpaceFigure = -2;

// Runs body as RunInChild does, its address space capped at extra bytes above what this process
// holds: readers given hostile counts must end in their clear error, not in a failed allocation.
inline int RunWithAddressSpaceCap(std::uint64_t extra, const std::function<int()>& body)
{
    const std::uint64_t inUse = AddressSpaceInUse();
    if (inUse == 0)
    {
        return kNoAddressSpaceFigure;
    }
    return RunInChild(
        [&]
        {
            const rlimit limit{inUse + extra, inUse + extra};
            return ::setrlimit(RLIMIT_AS, &limit) == 0 ? body() : 10;
        },
        false);
}

// Runs body as RunInChild does, with files it writes limited to bytes: writes past the limit fail
// with EFBIG the way they would on a full disk.
inline int RunWithFileSizeLimit(std::uint64_t bytes, const std::function<int()>& body)
{
    return RunInChild(
        [&]
        {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{bytes, bytes};
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? body() : 10;
        },
        false);
}

// The messages of an error's chain, outermost first; the error is deleted.
inline std::vector<std::string> TakeMessages(CError* error)
{
    std::vector<std::string> messages;
    for (CError* link = error; link; link = link->GetInnerError())
    {
        messages.emplace_back(link->GetMessage());
    }
    delete error;
    return messages;
}

// The messages of the framework error that the statement raises (empty when it raises none).
#define ORVELLE_ERROR_CHAIN(statement)                                                                       \
    [&]() -> std::vector<std::string>                                                                        \
    {                                                                                                        \
        try                                                                                                  \
        {                                                                                                    \
            statement;                                                                                       \
        }                                                                                                    \
        catch (CError * error)                                                                               \
        {                                                                                                    \
            return TakeMessages(error);                                                                      \
        }                                                                                                    \
        return {};                                                                                           \
    }()
