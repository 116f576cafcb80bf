#include "shared/platform/Win32SystemInfo.h"

#include "framework/ui_framework/RefPtr.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/platform/Win32Registry.h"
#include "shared/platform/tests/ScratchEnvironment.h"
#include "shared/system/Text.h"
#include "shared/system/tests/RaisedError.h"
#include "shared/system/tests/TestRegistry.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr std::uint32_t kKbCap = std::numeric_limits<std::uint32_t>::max();
constexpr const char* kCpuKey = "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0\\";

std::string Str(const CText& text)
{
    return text.IsEmpty() ? "" : text.GetText();
}

class Win32SystemInfoTest : public ::testing::Test
{
protected:
    Win32SystemInfoTest()
    {
        CRefPtr<IPlatformSystemInfo> created = CPlatformFactory::GetSingleton()->CreateSystemInfo();
        m_info = CRefPtr<CWin32SystemInfo>::FromBorrowed(dynamic_cast<CWin32SystemInfo*>(created.Get()));
    }

    std::string SpecialPath(std::int32_t type)
    {
        CText path;
        m_info->GetSpecialPath(type, path);
        return Str(path);
    }

    void UseMeminfo(const std::string& content)
    {
        m_environment.Set("ORVELLE_MEMINFO_FILE", m_environment.WriteFile("meminfo", content));
    }

    void UseCpuinfo(const std::string& content)
    {
        m_environment.Set("ORVELLE_CPUINFO_FILE", m_environment.WriteFile("cpuinfo", content));
    }

    CScratchEnvironment m_environment;
    CRefPtr<CWin32SystemInfo> m_info;
};

bool IsFolder(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

TEST_F(Win32SystemInfoTest, SpecialFoldersFollowTheXdgFoldersAndAreCreated)
{
    ASSERT_TRUE(m_info);
    const std::string& root = m_environment.Folder();
    struct SCase
    {
        std::int32_t type;
        std::string path;
    };
    const SCase cases[] = {
        {1, root + "/config"},    {2, root + "/data"},   {3, root + "/common"},
        {4, root + "/documents"}, {7, root + "/config"}, {0, root + "/config"},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(c.path, SpecialPath(c.type)) << c.type;
        EXPECT_TRUE(IsFolder(c.path)) << c.type;
    }
    EXPECT_EQ(root + "/config/Varnholt/Orvelle", CWin32SystemInfo::ProductSettingsFolder());

    // Without the variables (or with relative ones, which the XDG rules ignore) the home folder's.
    m_environment.Set("HOME", root + "/home/");
    m_environment.Set("XDG_CONFIG_HOME", "relative/config");
    m_environment.Unset("XDG_DATA_HOME");
    m_environment.Set("XDG_DOCUMENTS_DIR", root + "/docs//");
    m_environment.Unset("ORVELLE_COMMON_DATA_DIR");
    EXPECT_EQ(root + "/home/.config", SpecialPath(1));
    EXPECT_EQ(root + "/home/.local/share", SpecialPath(2));
    EXPECT_EQ(root + "/docs", SpecialPath(4));
    EXPECT_EQ("/var/lib", CWin32SystemInfo::SpecialFolder(3));
    struct stat info
    {
    };
    ASSERT_EQ(0, stat((root + "/home/.local").c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);
}

TEST_F(Win32SystemInfoTest, ReportsSpecialFoldersThatCannotBeMade)
{
    const std::string blocker = m_environment.WriteFile("blocker", "a file, not a folder");
    m_environment.Set("XDG_DATA_HOME", blocker + "/data");
    m_environment.Set("XDG_CONFIG_HOME", "/" + std::string(260, 'x'));
    for (std::int32_t type : {2, 1})
    {
        CText path("unchanged");
        std::unique_ptr<CError> error = Raised([&] { m_info->GetSpecialPath(type, path); });
        ASSERT_NE(nullptr, error) << type;
        EXPECT_EQ("Failed to get special path of type " + std::to_string(type),
                  std::string(error->GetMessage()));
        EXPECT_STREQ("Couldn't find special path.", error->GetRootCause()->GetMessage());
        EXPECT_EQ("unchanged", Str(path));
    }
}

TEST_F(Win32SystemInfoTest, NamesTheTemporaryFolder)
{
    m_environment.Set("TMPDIR", "/scratch/tmp/");
    EXPECT_EQ("/scratch/tmp", CWin32SystemInfo::TemporaryFolder());
    m_environment.Set("TMPDIR", "tmp");
    EXPECT_EQ("/tmp", CWin32SystemInfo::TemporaryFolder());
    m_environment.Unset("TMPDIR");
    EXPECT_EQ("/tmp", CWin32SystemInfo::TemporaryFolder());
}

TEST_F(Win32SystemInfoTest, ReadsMemoryInKbAndSaturatesAt32Bits)
{
    UseMeminfo("MemTotal:       16384000 kB\nMemFree:         1000000 kB\nMemAvailable:    8192000 kB\n");
    std::uint32_t total = 0, available = 0, virtualTotal = 0, virtualAvailable = 0;
    m_info->GetMemoryStatus(total, available, virtualTotal, virtualAvailable);
    EXPECT_EQ(16384000u, total);
    EXPECT_EQ(8192000u, available);
    EXPECT_EQ(16000u, m_info->GetTotalRAM());
    EXPECT_EQ(8000u, m_info->GetAvailableRAM());
    EXPECT_GT(virtualTotal, 0u);
    EXPECT_LE(virtualAvailable, virtualTotal);
    rlimit limit{};
    ASSERT_EQ(0, getrlimit(RLIMIT_AS, &limit));
    if (limit.rlim_cur == RLIM_INFINITY && sizeof(void*) == 8)
    {
        // A 64-bit address space (128 TB) is far beyond 32-bit KB.
        EXPECT_EQ(kKbCap, virtualTotal);
    }

    // Eight terabytes of memory saturate rather than wrap.
    UseMeminfo("MemTotal: 8589934592 kB\nMemAvailable: 4294967296 kB\n");
    m_info->GetMemoryStatus(total, available, virtualTotal, virtualAvailable);
    EXPECT_EQ(kKbCap, total);
    EXPECT_EQ(kKbCap, available);
    EXPECT_EQ(4194303u, m_info->GetTotalRAM());

    // Kernels without their own estimate: free plus buffers plus page cache.
    UseMeminfo("MemTotal: 4000 kB\nMemFree: 1000 kB\nBuffers: 200 kB\nCached: 300 kB\n");
    m_info->GetMemoryStatus(total, available, virtualTotal, virtualAvailable);
    EXPECT_EQ(4000u, total);
    EXPECT_EQ(1500u, available);
}

TEST_F(Win32SystemInfoTest, EstimatesTheLargestBlockWithoutAllocating)
{
    UseMeminfo("MemTotal: 16384000 kB\nMemAvailable: 8192000 kB\n");
    rlimit limit{};
    ASSERT_EQ(0, getrlimit(RLIMIT_AS, &limit));
    if (limit.rlim_cur == RLIM_INFINITY)
    {
        EXPECT_EQ(8192000u, m_info->GetMaxAllocatable(10240));
        EXPECT_EQ(8192000u, m_info->GetMaxAllocatable(9000000)); // a tolerance beyond what is there
    }

#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot run under a tight address-space limit";
#endif
    // Under an address-space limit only the room left below it counts. The limit is set in a child
    // so this process keeps its own.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        rlimit tight{};
        getrlimit(RLIMIT_AS, &tight);
        std::uint32_t total = 0, available = 0, virtualTotal = 0, virtualAvailable = 0;
        m_info->GetMemoryStatus(total, available, virtualTotal, virtualAvailable);
        const rlim_t used = static_cast<rlim_t>(virtualTotal - virtualAvailable) * 1024;
        tight.rlim_cur = used + 64 * 1024 * 1024;
        if (setrlimit(RLIMIT_AS, &tight) != 0)
        {
            _exit(2);
        }
        const std::uint32_t room = m_info->GetMaxAllocatable(1024);
        _exit(room > 0 && room <= 64 * 1024 + 1024 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST_F(Win32SystemInfoTest, ReadsFreeDiskSpaceOfAFolder)
{
    std::uint32_t forCaller = 0, totalFree = 0;
    m_info->GetDiskSpace(forCaller, totalFree, m_environment.Folder().c_str());
    struct statvfs info
    {
    };
    ASSERT_EQ(0, statvfs(m_environment.Folder().c_str(), &info));
    const std::uint64_t expected =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize / 1024, kKbCap);
    EXPECT_NEAR(static_cast<double>(expected), static_cast<double>(totalFree), 64.0 * 1024);
    EXPECT_LE(forCaller, totalFree);

    std::uint32_t current = 0, currentTotal = 0;
    m_info->GetDiskSpace(current, currentTotal, nullptr);
    std::string windowsStyle = m_environment.Folder();
    std::replace(windowsStyle.begin(), windowsStyle.end(), '/', '\\');
    m_info->GetDiskSpace(current, currentTotal, windowsStyle.c_str());

    forCaller = 7;
    std::unique_ptr<CError> error = Raised(
        [&] { m_info->GetDiskSpace(forCaller, totalFree, (m_environment.Folder() + "/missing").c_str()); });
    ASSERT_NE(nullptr, error);
    EXPECT_STREQ("Attempted to get hard disk info on a Win32 system", error->GetMessage());
    ASSERT_NE(nullptr, error->GetInnerError());
    EXPECT_STREQ("Failed to get hard disk info with windows call GetDiskFreeSpaceEx",
                 error->GetInnerError()->GetMessage());
    EXPECT_EQ(7u, forCaller);
}

TEST_F(Win32SystemInfoTest, TakesTheProcessorFromTheRegistryElseFromTheKernel)
{
    // Without an object registry there is no platform factory to ask.
    SystemSetCurrentRegistry(nullptr);
    CText name, speed;
    std::unique_ptr<CError> error = Raised([&] { m_info->GetCPUInfo(name, speed); });
    ASSERT_NE(nullptr, error);
    EXPECT_STREQ("Attempted to get cpu info for a Win32 system", error->GetMessage());

    CScopedTestRegistry registry;
    UseCpuinfo("processor\t: 0\nmodel name\t: Kernel CPU @ 2.90GHz\ncpu MHz\t\t: 2893.602\n\nprocessor\t: 1\n"
               "model name\t: Second\ncpu MHz\t\t: 1200.000\n");
    m_info->GetCPUInfo(name, speed);
    EXPECT_EQ("Kernel CPU @ 2.90GHz", Str(name));
    EXPECT_EQ("2894", Str(speed));
    EXPECT_EQ(2894u, m_info->GetCPUSpeed());

    // Values an administrator states in the machine hive win, each on its own.
    CRefPtr<CWin32Registry> machine = new CWin32Registry();
    machine->SetLocation(kCpuKey, true, true);
    ASSERT_TRUE(machine->SetLocationValue("~MHz", "3000", false, 2));
    m_info->GetCPUInfo(name, speed);
    EXPECT_EQ("Kernel CPU @ 2.90GHz", Str(name));
    EXPECT_EQ("3000", Str(speed));
    ASSERT_TRUE(machine->SetLocationValue("ProcessorNameString", "   Stated CPU", false, 1));
    m_info->GetCPUInfo(name, speed);
    EXPECT_EQ("   Stated CPU", Str(name));
    ASSERT_TRUE(machine->SetLocationValue("~MHz", nullptr, false, 0));

    // A processor that states no speed reads as speed 0.
    UseCpuinfo("processor\t: 0\nProcessor\t: ARMv7 Processor rev 4 (v7l)\nBogoMIPS\t: 38.40\n");
    m_info->GetCPUInfo(name, speed);
    EXPECT_EQ("", Str(speed));
    EXPECT_EQ(0u, m_info->GetCPUSpeed());
    UseCpuinfo("");
    machine->SetLocationValue("ProcessorNameString", nullptr, false, 0);
    m_info->GetCPUInfo(name, speed);
    EXPECT_EQ("", Str(name));
}

TEST_F(Win32SystemInfoTest, NamesTheSystemTheComputerAndTheScreen)
{
    utsname system{};
    ASSERT_EQ(0, uname(&system));
    CText os;
    m_info->GetOSName(os);
    const std::string text = Str(os);
    EXPECT_EQ(0u, text.find(std::string(system.sysname) + " " + system.release + " | Build "));
    EXPECT_EQ(2u, static_cast<std::size_t>(std::count(text.begin(), text.end(), '|')));

    char host[1024] = {};
    ASSERT_EQ(0, gethostname(host, sizeof host - 1));
    CText computer("before");
    m_info->GetComputerName(computer);
    EXPECT_EQ(host, Str(computer));

    std::int32_t width = -1, height = -1;
    m_info->GetScreenSize(width, height);
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
    CWin32SystemInfo::SetScreenSize(1920, 1080);
    m_info->GetScreenSize(width, height);
    EXPECT_EQ(1920, width);
    EXPECT_EQ(1080, height);
    CWin32SystemInfo::SetScreenSize(0, 0);
}
