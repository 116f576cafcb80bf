#include "compat/registry/RegistryStore.h"

#include "compat/registry/RegistryKey.h"
#include "compat/registry/tests/ScratchRegistry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// While set, fstat reports file times in whole seconds, as file systems with coarse time stamps do.
// This kernel hands out fine-grained times once a file's times have been looked at, so a rewrite
// that keeps a file's identity cannot happen here without the imitation.
std::atomic<bool> g_coarseFileTimes{false};
} // namespace

extern "C" int fstat(int fd, struct stat* info) noexcept
{
    using FStat = int (*)(int, struct stat*);
    static const auto real = reinterpret_cast<FStat>(dlsym(RTLD_NEXT, "fstat"));
    const int result = real(fd, info);
    if (result == 0 && g_coarseFileTimes)
    {
        info->st_atim.tv_nsec = 0;
        info->st_mtim.tv_nsec = 0;
        info->st_ctim.tv_nsec = 0;
    }
    return result;
}

namespace
{
class CCoarseFileTimes
{
public:
    CCoarseFileTimes() { g_coarseFileTimes = true; }
    CCoarseFileTimes(const CCoarseFileTimes&) = delete;
    CCoarseFileTimes& operator=(const CCoarseFileTimes&) = delete;
    ~CCoarseFileTimes() { g_coarseFileTimes = false; }
};

// Takes the store's reports for the life of the object.
class CReportRecorder
{
public:
    CReportRecorder()
    {
        m_previous = CRegistryStore::SetReportHandler(
            [this](const std::string& message)
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_messages.push_back(message);
            });
    }
    CReportRecorder(const CReportRecorder&) = delete;
    CReportRecorder& operator=(const CReportRecorder&) = delete;
    ~CReportRecorder() { CRegistryStore::SetReportHandler(std::move(m_previous)); }

    std::vector<std::string> Messages() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_messages;
    }

private:
    CRegistryStore::FReport m_previous;
    mutable std::mutex m_lock;
    std::vector<std::string> m_messages;
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The names in the folder that begin with the prefix, sorted.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
        {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Adds one to a counter value in one locked read-change-write step.
ERegistryResult Increment(ERegistryHive hive)
{
    return CRegistryStore::Update(
        hive,
        [](CRegistryHive& contents, bool& changed)
        {
            CRegistryHive::CKey& key = contents.FindOrCreate({"Counter"});
            const CRegistryHive::SValue* value = key.FindValue("n");
            key.SetValue("n", CRegistryValue::DWord(value != nullptr ? value->value.Number() + 1 : 1));
            changed = true;
            return ERegistryResult::Success;
        });
}

std::uint32_t ReadNumber(ERegistryHive hive, const char* path, const char* name)
{
    CRegistryKey key;
    std::uint32_t number = 0;
    EXPECT_EQ(ERegistryResult::Success, CRegistryKey::Open(hive, path, true, key));
    EXPECT_EQ(ERegistryResult::Success, key.GetDWord(name, number));
    return number;
}

class EnvironmentGuard
{
public:
    explicit EnvironmentGuard(const char* name) : m_name(name)
    {
        if (const char* value = std::getenv(name))
        {
            m_value = value;
            m_had = true;
        }
    }
    ~EnvironmentGuard()
    {
        if (m_had)
        {
            setenv(m_name, m_value.c_str(), 1);
        }
        else
        {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::string m_value;
    bool m_had = false;
};
} // namespace

TEST(RegistryStoreTest, FindsItsFoldersThroughTheEnvironment)
{
    EnvironmentGuard user("ORVELLE_REGISTRY_DIR");
    EnvironmentGuard machine("ORVELLE_MACHINE_REGISTRY_DIR");
    EnvironmentGuard config("XDG_CONFIG_HOME");
    EnvironmentGuard home("HOME");
    unsetenv("ORVELLE_REGISTRY_DIR");
    unsetenv("ORVELLE_MACHINE_REGISTRY_DIR");

    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ("/cfg/Varnholt/Orvelle/registry/user.reg",
              CRegistryStore::HiveFile(ERegistryHive::CurrentUser));
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ("/home/someone/.config/Varnholt/Orvelle/registry/classes.reg",
              CRegistryStore::HiveFile(ERegistryHive::ClassesRoot));
    EXPECT_EQ("/var/lib/Varnholt/Orvelle/registry/machine.reg",
              CRegistryStore::HiveFile(ERegistryHive::LocalMachine));

    setenv("ORVELLE_REGISTRY_DIR", "/scratch/u", 1);
    setenv("ORVELLE_MACHINE_REGISTRY_DIR", "/scratch/m", 1);
    EXPECT_EQ("/scratch/u/user.reg", CRegistryStore::HiveFile(ERegistryHive::CurrentUser));
    EXPECT_EQ("/scratch/m/machine.reg", CRegistryStore::HiveFile(ERegistryHive::LocalMachine));
}

TEST(RegistryStoreTest, ProcessesWritingAtOnceLoseNoUpdate)
{
    CScratchRegistry scratch;
    constexpr int kProcesses = 4;
    constexpr int kWrites = 15;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p)
    {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            bool ok = true;
            for (int i = 0; i < kWrites && ok; ++i)
            {
                CRegistryKey key;
                std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
                ok = Increment(ERegistryHive::CurrentUser) == ERegistryResult::Success &&
                     CRegistryKey::Create(ERegistryHive::CurrentUser, "Values", key) ==
                         ERegistryResult::Success &&
                     key.SetDWord(name, static_cast<std::uint32_t>(i)) == ERegistryResult::Success;
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children)
    {
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(static_cast<std::uint32_t>(kProcesses * kWrites),
              ReadNumber(ERegistryHive::CurrentUser, "Counter", "n"));
    CRegistryKey values;
    std::uint32_t count = 0;
    ASSERT_EQ(ERegistryResult::Success,
              CRegistryKey::Open(ERegistryHive::CurrentUser, "Values", true, values));
    ASSERT_EQ(ERegistryResult::Success, values.GetValueCount(count));
    EXPECT_EQ(static_cast<std::uint32_t>(kProcesses * kWrites), count);

    // Only the hive, its last good copy and its lock file remain: no temporary file is left over.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.UserFolder()))
    {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{"user.reg", "user.reg.good", "user.reg.lock"}), files);
    EXPECT_EQ(ReadText(scratch.UserFolder() + "/user.reg"),
              ReadText(scratch.UserFolder() + "/user.reg.good"));
}

TEST(RegistryStoreTest, ThreadsWritingAtOnceLoseNoUpdate)
{
    CScratchRegistry scratch;
    constexpr int kThreads = 8;
    constexpr int kWrites = 12;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&failures]
            {
                for (int i = 0; i < kWrites; ++i)
                {
                    if (Increment(ERegistryHive::LocalMachine) != ERegistryResult::Success)
                    {
                        ++failures;
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(static_cast<std::uint32_t>(kThreads * kWrites),
              ReadNumber(ERegistryHive::LocalMachine, "Counter", "n"));
}

TEST(RegistryStoreTest, SeesChangesThatAnotherProcessMade)
{
    CScratchRegistry scratch;
    CRegistryKey key;
    ASSERT_EQ(ERegistryResult::Success, CRegistryKey::Create(ERegistryHive::CurrentUser, "Shared", key));
    ASSERT_EQ(ERegistryResult::Success, key.SetDWord("v", 1));
    EXPECT_EQ(1u, ReadNumber(ERegistryHive::CurrentUser, "Shared", "v"));

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        _exit(key.SetDWord("v", 2) == ERegistryResult::Success ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(2u, ReadNumber(ERegistryHive::CurrentUser, "Shared", "v"));
}

TEST(RegistryStoreTest, ADamagedHiveGoesAsideAndItsLastGoodCopyTakesItsPlace)
{
    CScratchRegistry scratch;
    CReportRecorder reports;
    CRegistryKey server;
    ASSERT_EQ(ERegistryResult::Success,
              CRegistryKey::Create(ERegistryHive::ClassesRoot, "CLSID\\{1}\\InprocServer32", server));
    ASSERT_EQ(ERegistryResult::Success, server.SetString("", "/opt/orvelle/server.so"));
    ASSERT_EQ(ERegistryResult::Success, server.SetDWord("Count", 1));
    const std::string path = CRegistryStore::HiveFile(ERegistryHive::ClassesRoot);

    // One line of the file is damaged on disk: the number's.
    std::string damaged = ReadText(path);
    const std::size_t number = damaged.find("dword:00000001");
    ASSERT_NE(std::string::npos, number);
    damaged.replace(number, 14, "dword:0000000?");
    const std::string line =
        "line " + std::to_string(1 + std::count(damaged.begin(), damaged.begin() + number, '\n'));
    WriteText(path, damaged);

    // Readers still see the last good values, and the damage was reported once.
    std::string text;
    EXPECT_EQ(ERegistryResult::Success, server.GetString("", text));
    EXPECT_EQ("/opt/orvelle/server.so", text);
    EXPECT_EQ(1u, ReadNumber(ERegistryHive::ClassesRoot, "CLSID\\{1}\\InprocServer32", "Count"));
    const std::vector<std::string> messages = reports.Messages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_NE(std::string::npos, messages[0].find(path)) << messages[0];
    EXPECT_NE(std::string::npos, messages[0].find(line + ":")) << messages[0];
    EXPECT_NE(std::string::npos, messages[0].find(path + ".good")) << messages[0];

    // The damaged file is kept aside as it was, and the hive is whole again.
    const std::vector<std::string> aside = NamesStartingWith(scratch.UserFolder(), "classes.reg.damaged-");
    ASSERT_EQ(1u, aside.size());
    EXPECT_NE(std::string::npos, messages[0].find(aside[0])) << messages[0];
    EXPECT_EQ(damaged, ReadText(scratch.UserFolder() + "/" + aside[0]));
    CRegistryHive onDisk;
    EXPECT_EQ(ERegistryResult::Success, CRegistryHive::Parse(ReadText(path), onDisk));

    // Changes work and persist.
    ASSERT_EQ(ERegistryResult::Success, server.SetDWord("Count", 2));
    EXPECT_EQ(2u, ReadNumber(ERegistryHive::ClassesRoot, "CLSID\\{1}\\InprocServer32", "Count"));
    EXPECT_NE(std::string::npos, ReadText(path).find("dword:00000002"));
    EXPECT_EQ(1u, reports.Messages().size());
}

TEST(RegistryStoreTest, ADamagedHiveWithoutAGoodCopyGoesAsideAndTheHiveStartsEmpty)
{
    CScratchRegistry scratch;
    CReportRecorder reports;
    std::filesystem::create_directories(scratch.UserFolder());
    const std::string path = CRegistryStore::HiveFile(ERegistryHive::CurrentUser);
    const std::string damaged = "Orvelle Registry 1\r\n[Old]\r\n\"a\"=\"1\"\r\nstray line\r\n";
    WriteText(path, damaged);

    // The first call is a change: it meets the damage under the write lock.
    CRegistryKey key;
    ASSERT_EQ(ERegistryResult::Success, CRegistryKey::Create(ERegistryHive::CurrentUser, "New", key));
    ASSERT_EQ(ERegistryResult::Success, key.SetDWord("b", 2));
    EXPECT_EQ(2u, ReadNumber(ERegistryHive::CurrentUser, "New", "b"));
    CRegistryKey old;
    EXPECT_EQ(ERegistryResult::FileNotFound,
              CRegistryKey::Open(ERegistryHive::CurrentUser, "Old", true, old));

    const std::vector<std::string> messages = reports.Messages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_NE(std::string::npos, messages[0].find(path)) << messages[0];
    EXPECT_NE(std::string::npos, messages[0].find("line 4")) << messages[0];
    EXPECT_NE(std::string::npos, messages[0].find("empty")) << messages[0];
    const std::vector<std::string> aside = NamesStartingWith(scratch.UserFolder(), "user.reg.damaged-");
    ASSERT_EQ(1u, aside.size());
    EXPECT_EQ(damaged, ReadText(scratch.UserFolder() + "/" + aside[0]));
}

TEST(RegistryStoreTest, ADamagedHiveThatMayNotBeChangedIsReadFromItsLastGoodCopy)
{
    CScratchRegistry scratch;
    CReportRecorder reports;
    CRegistryKey key;
    ASSERT_EQ(ERegistryResult::Success, CRegistryKey::Create(ERegistryHive::LocalMachine, "General", key));
    ASSERT_EQ(ERegistryResult::Success, key.SetString("RootPath", "/srv/orvelle"));
    const std::string path = CRegistryStore::HiveFile(ERegistryHive::LocalMachine);
    WriteText(path, "garbage\n");
    setenv("ORVELLE_MACHINE_REGISTRY_READONLY", "1", 1);

    for (int read = 0; read < 3; ++read)
    {
        std::string text;
        EXPECT_EQ(ERegistryResult::Success, key.GetString("RootPath", text));
        EXPECT_EQ("/srv/orvelle", text);
    }
    EXPECT_EQ("garbage\n", ReadText(path)) << "a hive that may not be changed stays as it is";
    ASSERT_EQ(1u, reports.Messages().size()) << "the same damage is reported once";
    EXPECT_NE(std::string::npos, reports.Messages()[0].find("line 1")) << reports.Messages()[0];
    EXPECT_TRUE(NamesStartingWith(scratch.MachineFolder(), "machine.reg.damaged-").empty());

    // Once the hive may be changed again, the next change mends it.
    unsetenv("ORVELLE_MACHINE_REGISTRY_READONLY");
    ASSERT_EQ(ERegistryResult::Success, key.SetString("Other", "x"));
    EXPECT_EQ(1u, NamesStartingWith(scratch.MachineFolder(), "machine.reg.damaged-").size());
    std::string text;
    EXPECT_EQ(ERegistryResult::Success, key.GetString("RootPath", text));
    EXPECT_EQ("/srv/orvelle", text);
}

TEST(RegistryStoreTest, SeesASameSizeRewriteThatKeptTheFileTimes)
{
    CCoarseFileTimes coarse;
    const auto hiveText = [](int number)
    { return "Orvelle Registry 1\n[Shared]\n\"v\"=dword:0000000" + std::to_string(number) + "\n"; };
    // Another program rewrites the file in place within the same second, keeping its size, and puts
    // its old times back. A turn of the second in between spoils an attempt.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        CScratchRegistry scratch;
        std::filesystem::create_directories(scratch.UserFolder());
        const std::string path = CRegistryStore::HiveFile(ERegistryHive::CurrentUser);
        WriteText(path, hiveText(1));
        ASSERT_EQ(1u, ReadNumber(ERegistryHive::CurrentUser, "Shared", "v"));

        struct stat before
        {
        };
        ASSERT_EQ(0, stat(path.c_str(), &before));
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string rewritten = hiveText(2);
        EXPECT_EQ(static_cast<ssize_t>(rewritten.size()), pwrite(fd, rewritten.data(), rewritten.size(), 0));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        EXPECT_EQ(0, futimens(fd, times));
        close(fd);
        struct stat after
        {
        };
        ASSERT_EQ(0, stat(path.c_str(), &after));
        if (after.st_ctim.tv_sec != before.st_ctim.tv_sec)
        {
            continue;
        }
        ASSERT_EQ(before.st_ino, after.st_ino);
        ASSERT_EQ(before.st_size, after.st_size);

        EXPECT_EQ(2u, ReadNumber(ERegistryHive::CurrentUser, "Shared", "v"));
        return;
    }
    ADD_FAILURE() << "the file could not be rewritten within one second";
}

TEST(RegistryStoreTest, AChangeFromInsideAChangeOfTheSameHiveFailsAtOnce)
{
    CScratchRegistry scratch;
    ERegistryResult nested = ERegistryResult::Success;
    ERegistryResult otherHive = ERegistryResult::Timeout;
    auto took = std::chrono::steady_clock::duration::max();
    ASSERT_EQ(ERegistryResult::Success,
              CRegistryStore::Update(ERegistryHive::CurrentUser,
                                     [&](CRegistryHive& hive, bool& changed)
                                     {
                                         const auto start = std::chrono::steady_clock::now();
                                         CRegistryKey inner;
                                         nested =
                                             CRegistryKey::Create(ERegistryHive::CurrentUser, "Inner", inner);
                                         took = std::chrono::steady_clock::now() - start;
                                         otherHive = Increment(ERegistryHive::LocalMachine);
                                         hive.FindOrCreate({"Outer"});
                                         changed = true;
                                         return ERegistryResult::Success;
                                     }));
    EXPECT_EQ(ERegistryResult::PossibleDeadlock, nested);
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_EQ(ERegistryResult::Success, otherHive) << "another hive's lock is free";

    // The outer change was saved, and the lock is free again afterwards.
    CRegistryKey key;
    EXPECT_EQ(ERegistryResult::Success, CRegistryKey::Open(ERegistryHive::CurrentUser, "Outer", true, key));
    EXPECT_EQ(ERegistryResult::Success, CRegistryKey::Create(ERegistryHive::CurrentUser, "Inner", key));
}
