#include "shared/platform/Win32SystemInfo.h"

#include "framework/ui_framework/RefPtr.h"
#include "shared/platform/IPlatformFactory.h"
#include "shared/platform/IPlatformRegistry.h"
#include "shared/system/Error.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kFile = "Win32SystemInfo";
constexpr const char* kCpuKey = "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0\\";
constexpr const char* kUnavailable = "unavailable";
// The longest special folder path the callers' contract allows.
constexpr std::size_t kMaxSpecialPath = 259;
constexpr std::uint64_t kKbCap = std::numeric_limits<std::uint32_t>::max();

std::atomic<std::int32_t> g_screenWidth{0};
std::atomic<std::int32_t> g_screenHeight{0};

std::uint32_t SaturateKb(std::uint64_t kb)
{
    return static_cast<std::uint32_t>(std::min(kb, kKbCap));
}

// An absolute path from the environment, or nothing: relative values are ignored.
std::string AbsoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value && value[0] == '/')
    {
        return value;
    }
    return {};
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
    {
        path.pop_back();
    }
    return path;
}

// The home folder without a trailing '/' (empty for the root folder), to which names are appended.
std::string HomeFolder()
{
    std::string home = AbsoluteFromEnvironment("HOME");
    if (home.empty())
    {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        {
            home = found->pw_dir;
        }
    }
    home = WithoutTrailingSlash(home);
    return home == "/" ? std::string() : home;
}

// Creates the folder and the folders above it; true when it exists afterwards.
bool CreateFolderTree(const std::string& path, mode_t mode)
{
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) == 0)
    {
        return S_ISDIR(info.st_mode);
    }
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        const std::string parent = path.substr(0, slash);
        if (mkdir(parent.c_str(), mode) != 0 && errno != EEXIST)
        {
            return false;
        }
    }
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
    {
        return false;
    }
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
    {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The value of the first "key : value" line of a /proc-style file whose key is one of the names.
std::string FirstFieldOf(const std::string& file, std::initializer_list<const char*> names)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
    {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
        {
            continue;
        }
        const std::string key = Trim(line.substr(0, colon));
        for (const char* name : names)
        {
            if (key == name)
            {
                return Trim(line.substr(colon + 1));
            }
        }
    }
    return {};
}

std::string ProcFile(const char* variable, const char* fallback)
{
    std::string path = AbsoluteFromEnvironment(variable);
    return path.empty() ? fallback : path;
}

// The processor as the kernel describes it, for values the registry does not hold.
void CpuFromKernel(std::string& name, std::string& speed)
{
    const std::string cpuinfo = ProcFile("ORVELLE_CPUINFO_FILE", "/proc/cpuinfo");
    if (name.empty())
    {
        name = FirstFieldOf(cpuinfo, {"model name", "Processor", "cpu model"});
    }
    if (speed.empty())
    {
        const std::string mhz = FirstFieldOf(cpuinfo, {"cpu MHz"});
        char* end = nullptr;
        const double value = mhz.empty() ? 0.0 : std::strtod(mhz.c_str(), &end);
        if (end && end != mhz.c_str() && value > 0.0 && value < 1e9)
        {
            speed = std::to_string(std::lround(value));
        }
    }
}

// A "name: N kB" figure of a /proc memory file; false when missing.
bool MemoryFieldKb(const std::string& file, const char* name, std::uint64_t& kb)
{
    const std::string text = FirstFieldOf(file, {name});
    if (text.empty())
    {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE)
    {
        return false;
    }
    kb = value;
    return true;
}

struct SMemory
{
    std::uint64_t totalPhysicalKb = 0;
    std::uint64_t availablePhysicalKb = 0;
    std::uint64_t totalVirtualKb = 0;
    std::uint64_t availableVirtualKb = 0;
    // The room left under the process's address-space limit; max when there is none.
    std::uint64_t addressLimitRoomKb = std::numeric_limits<std::uint64_t>::max();
};

SMemory ReadMemory()
{
    SMemory memory;
    const std::string meminfo = ProcFile("ORVELLE_MEMINFO_FILE", "/proc/meminfo");
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    if (MemoryFieldKb(meminfo, "MemTotal", total))
    {
        memory.totalPhysicalKb = total;
        if (MemoryFieldKb(meminfo, "MemAvailable", available))
        {
            memory.availablePhysicalKb = available;
        }
        else
        {
            // Kernels before 3.14 have no estimate of their own.
            std::uint64_t free = 0;
            std::uint64_t buffers = 0;
            std::uint64_t cached = 0;
            MemoryFieldKb(meminfo, "MemFree", free);
            MemoryFieldKb(meminfo, "Buffers", buffers);
            MemoryFieldKb(meminfo, "Cached", cached);
            memory.availablePhysicalKb = std::min(total, free + buffers + cached);
        }
    }
    else
    {
        struct sysinfo info
        {
        };
        if (sysinfo(&info) == 0)
        {
            memory.totalPhysicalKb = std::uint64_t{info.totalram} * info.mem_unit / 1024;
            memory.availablePhysicalKb =
                (std::uint64_t{info.freeram} + info.bufferram) * info.mem_unit / 1024;
        }
    }

    // Virtual memory is the process's address space: its limit when one is set, else what the
    // architecture gives a process.
    std::uint64_t usedVirtualKb = 0;
    MemoryFieldKb("/proc/self/status", "VmSize", usedVirtualKb);
    constexpr std::uint64_t kAddressSpaceKb =
        sizeof(void*) >= 8 ? (std::uint64_t{1} << 47) / 1024 : (std::uint64_t{1} << 32) / 1024;
    memory.totalVirtualKb = kAddressSpaceKb;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    {
        memory.totalVirtualKb = static_cast<std::uint64_t>(limit.rlim_cur) / 1024;
        memory.addressLimitRoomKb =
            memory.totalVirtualKb > usedVirtualKb ? memory.totalVirtualKb - usedVirtualKb : 0;
    }
    memory.availableVirtualKb =
        memory.totalVirtualKb > usedVirtualKb ? memory.totalVirtualKb - usedVirtualKb : 0;
    return memory;
}

// PRETTY_NAME of the distribution, or nothing.
std::string DistributionName()
{
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"})
    {
        std::ifstream in(file);
        if (!in)
        {
            continue;
        }
        std::string line;
        while (std::getline(in, line))
        {
            if (line.rfind("PRETTY_NAME=", 0) != 0)
            {
                continue;
            }
            std::string value = Trim(line.substr(12));
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
            {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
        return {};
    }
    return {};
}

void SetTextOrEmpty(IText& out, const std::string& text)
{
    out.SetText(text.c_str());
}
} // namespace

void CWin32SystemInfo::GetCPUInfo(IText& name, IText& speed)
{
    try
    {
        CRefPtr<IPlatformFactory> factory = SystemGetPlatformFactory();
        VALIDATE_POINTER_VX_v2(factory.Get(), 1);
        CRefPtr<IPlatformRegistry> registry = factory->CreateRegistry();
        VALIDATE_POINTER_VX_v2(registry.Get(), 1);
        std::string cpuName;
        std::string cpuSpeed;
        try
        {
            // An administrator (or a test) may state the processor in the machine hive, as the
            // Windows registry does; the kernel's description fills what it does not hold.
            registry->SetLocation(kCpuKey, false, false);
            CText storedName = registry->GetLocationValue("ProcessorNameString", nullptr);
            CText storedSpeed = registry->GetLocationValue("~MHz", nullptr);
            cpuName = storedName.IsEmpty() ? "" : storedName.GetText();
            cpuSpeed = storedSpeed.IsEmpty() ? "" : storedSpeed.GetText();
        }
        catch (CError* error)
        {
            delete error;
            name.SetText(kUnavailable);
            speed.SetText(kUnavailable);
            return;
        }
        CpuFromKernel(cpuName, cpuSpeed);
        SetTextOrEmpty(name, cpuName);
        SetTextOrEmpty(speed, cpuSpeed);
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Attempted to get cpu info for a Win32 system");
    }
}

void CWin32SystemInfo::GetMemoryStatus(std::uint32_t& totalPhysical, std::uint32_t& availablePhysical,
                                       std::uint32_t& totalVirtual, std::uint32_t& availableVirtual)
{
    const SMemory memory = ReadMemory();
    totalPhysical = SaturateKb(memory.totalPhysicalKb);
    availablePhysical = SaturateKb(memory.availablePhysicalKb);
    totalVirtual = SaturateKb(memory.totalVirtualKb);
    availableVirtual = SaturateKb(memory.availableVirtualKb);
}

void CWin32SystemInfo::GetDiskSpace(std::uint32_t& freeForCaller, std::uint32_t& totalFree,
                                    const char* directory)
{
    try
    {
        std::string path = directory && *directory ? directory : ".";
        std::replace(path.begin(), path.end(), '\\', '/');
        struct statvfs info
        {
        };
        if (statvfs(path.c_str(), &info) != 0)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__,
                                   "Failed to get hard disk info with windows call GetDiskFreeSpaceEx");
        }
        const std::uint64_t blockSize = info.f_frsize ? info.f_frsize : info.f_bsize;
        freeForCaller = SaturateKb(static_cast<std::uint64_t>(info.f_bavail) * blockSize / 1024);
        totalFree = SaturateKb(static_cast<std::uint64_t>(info.f_bfree) * blockSize / 1024);
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Attempted to get hard disk info on a Win32 system");
    }
}

void CWin32SystemInfo::GetOSName(IText& name)
{
    try
    {
        utsname system{};
        if (uname(&system) != 0)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__, "Unable to read the kernel's version (errno %d)",
                                   errno);
        }
        // The kernel's build count is the number after '#' in its version text ("#1 SMP ...").
        unsigned build = 0;
        if (const char* hash = std::strchr(system.version, '#'))
        {
            build = static_cast<unsigned>(std::strtoul(hash + 1, nullptr, 10));
        }
        name.Format("%s %s | Build %u | %s", system.sysname, system.release, build,
                    DistributionName().c_str());
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Attempted to get OS info for a Win32 system");
    }
}

void CWin32SystemInfo::GetScreenSize(std::int32_t& width, std::int32_t& height)
{
    width = g_screenWidth.load();
    height = g_screenHeight.load();
}

void CWin32SystemInfo::GetComputerName(IText& name)
{
    try
    {
        char buffer[1024] = {};
        if (gethostname(buffer, 1023) != 0)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__,
                                   "Failed to get computer name with error code %d.", errno);
        }
        name.SetText(buffer);
    }
    catch (...)
    {
        CError::HandleAndDelete(WrapCurrentError<CError>(kFile, __LINE__, "Error in GetComputerName",
                                                         EComText::AppendAfterTwoBlanks, EUnknownText::Short),
                                eSeveritySilent, "Win32SystemInfo");
    }
}

void CWin32SystemInfo::GetSpecialPath(std::int32_t type, IText& path)
{
    try
    {
        const std::string folder = SpecialFolder(type);
        const mode_t mode = type == eCommonAppData ? 0755 : 0700;
        if (folder.size() > kMaxSpecialPath || !CreateFolderTree(folder, mode))
        {
            throw NewError<CError>(nullptr, kFile, __LINE__, "Couldn't find special path.");
        }
        path.SetText(folder.c_str());
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__,
                                       FormatText("Failed to get special path of type %d", type).c_str(),
                                       EComText::Append, EUnknownText::Short);
    }
}

std::uint32_t CWin32SystemInfo::GetCPUSpeed()
{
    CText name;
    CText speed;
    GetCPUInfo(name, speed);
    const std::int32_t mhz = speed.ToInt();
    return mhz > 0 ? static_cast<std::uint32_t>(mhz) : 0;
}

std::uint32_t CWin32SystemInfo::GetTotalRAM()
{
    std::uint32_t total = 0, available = 0, virtualTotal = 0, virtualAvailable = 0;
    GetMemoryStatus(total, available, virtualTotal, virtualAvailable);
    return total / 1024;
}

std::uint32_t CWin32SystemInfo::GetAvailableRAM()
{
    std::uint32_t total = 0, available = 0, virtualTotal = 0, virtualAvailable = 0;
    GetMemoryStatus(total, available, virtualTotal, virtualAvailable);
    return available / 1024;
}

std::uint32_t CWin32SystemInfo::GetMaxAllocatable(std::uint32_t /*toleranceKb*/)
{
    // No trial allocation: under overcommit it proves nothing, and probing would switch the
    // allocator's failure mode for every thread of the process. The kernel's own estimate of
    // available memory, bounded by the address-space limit, answers the same question exactly, so
    // the tolerance has nothing left to trade.
    const SMemory memory = ReadMemory();
    return SaturateKb(std::min(memory.availablePhysicalKb, memory.addressLimitRoomKb));
}

void CWin32SystemInfo::SetScreenSize(std::int32_t width, std::int32_t height)
{
    g_screenWidth.store(width);
    g_screenHeight.store(height);
}

std::string CWin32SystemInfo::SpecialFolder(std::int32_t type)
{
    std::string folder;
    switch (type)
    {
    case eLocalAppData:
        folder = AbsoluteFromEnvironment("XDG_DATA_HOME");
        if (folder.empty())
        {
            folder = HomeFolder() + "/.local/share";
        }
        break;
    case eCommonAppData:
        folder = AbsoluteFromEnvironment("ORVELLE_COMMON_DATA_DIR");
        if (folder.empty())
        {
            folder = "/var/lib";
        }
        break;
    case eDocuments:
        folder = AbsoluteFromEnvironment("XDG_DOCUMENTS_DIR");
        if (folder.empty())
        {
            folder = HomeFolder() + "/Documents";
        }
        break;
    default:
        folder = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
        if (folder.empty())
        {
            folder = HomeFolder() + "/.config";
        }
        break;
    }
    return WithoutTrailingSlash(folder);
}

std::string CWin32SystemInfo::ProductSettingsFolder()
{
    return SpecialFolder(eRoamingAppData) + "/Varnholt/Orvelle";
}

std::string CWin32SystemInfo::TemporaryFolder()
{
    const std::string folder = AbsoluteFromEnvironment("TMPDIR");
    return folder.empty() ? std::string("/tmp") : WithoutTrailingSlash(folder);
}
