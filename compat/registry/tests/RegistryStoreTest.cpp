#include "compat/registry/RegistryStore.h"

#include "compat/registry/RegistryKey.h"
#include "compat/registry/tests/ScratchRegistry.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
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

    // Only the hive and its lock file remain: no temporary file is left over.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.UserFolder()))
    {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{"user.reg", "user.reg.lock"}), files);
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
