#include "compat/Utf.h"
#include "components/vxmodel/CWorkingFiles.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
class WorkingFilesTest : public ::testing::Test
{
protected:
    std::u16string Name(const std::string& leaf) const { return CUtf::ToUtf16(m_folder / leaf); }

    static void Touch(const std::u16string& name, const std::string& content = "x")
    {
        std::ofstream(CWorkingFiles::PathOf(name), std::ios::binary) << content;
    }
    static bool Exists(const std::u16string& name)
    {
        return std::filesystem::exists(CWorkingFiles::PathOf(name));
    }
    // Sets the file's time `seconds` from now.
    static void Age(const std::u16string& name, int seconds)
    {
        const auto when = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(seconds);
        std::filesystem::last_write_time(CWorkingFiles::PathOf(name), when);
    }
    static int NumberOf(const std::u16string& name)
    {
        return std::stoi(CUtf::ToUtf8(name.substr(name.rfind(u'~') + 1)));
    }

    CScratchFolder m_folder;
};

TEST_F(WorkingFilesTest, NamesCountOnFromTheLastEvenAfterTheFileIsGone)
{
    const std::u16string model = Name("a.scn");
    std::u16string first, second;
    ASSERT_EQ(S_OK, CWorkingFiles::CreateFree(model, CWorkingFiles::EKind::Working, first));
    EXPECT_EQ(model + u"~", first.substr(0, model.size() + 1));
    CWorkingFiles::Remove(first);
    ASSERT_EQ(S_OK, CWorkingFiles::CreateFree(model, CWorkingFiles::EKind::Working, second));
    EXPECT_EQ(NumberOf(first) + 1, NumberOf(second));

    std::u16string backup;
    ASSERT_EQ(S_OK, CWorkingFiles::NextName(model, true, backup));
    EXPECT_EQ(model + u"_bak" + CUtf::ToUtf16(std::to_string(NumberOf(second) + 1)), backup);
}

TEST_F(WorkingFilesTest, ATakenNameIsSkippedAndNeverReplaced)
{
    const std::u16string model = Name("a.scn");
    std::u16string probe;
    ASSERT_EQ(S_OK, CWorkingFiles::NextName(model, false, probe));
    const std::u16string taken = model + u"~" + CUtf::ToUtf16(std::to_string(NumberOf(probe) + 1));
    Touch(taken, "another process's work");

    std::u16string name;
    ASSERT_EQ(S_OK, CWorkingFiles::CreateFree(model, CWorkingFiles::EKind::Working, name));
    EXPECT_EQ(NumberOf(taken) + 1, NumberOf(name));
    std::ifstream in(CWorkingFiles::PathOf(taken));
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ("another process's work", kept);
}

TEST_F(WorkingFilesTest, RefusedNamesAndFailingCopies)
{
    struct SCase
    {
        const char* what;
        std::u16string model;
        HRESULT create;
        HRESULT copy;
    };
    const std::u16string longName = Name(std::string(CWorkingFiles::kMaxName, 'n'));
    const SCase cases[] = {
        {"name past the limit", longName, STG_E_INVALIDNAME, STG_E_INVALIDNAME},
        {"missing model file", Name("missing.scn"), S_OK, STG_E_FILENOTFOUND},
        {"missing folder", Name("no/such.scn"), STG_E_PATHNOTFOUND, STG_E_PATHNOTFOUND},
        {"a folder for a model file", CUtf::ToUtf16(m_folder.Path()), S_OK, STG_E_ACCESSDENIED},
    };
    for (const SCase& c : cases)
    {
        std::u16string name;
        EXPECT_EQ(c.create, CWorkingFiles::CreateFree(c.model, CWorkingFiles::EKind::Working, name))
            << c.what;
        if (SUCCEEDED(c.create))
        {
            CWorkingFiles::Remove(name);
        }
        const auto before = std::distance(std::filesystem::directory_iterator(m_folder.Path()), {});
        EXPECT_EQ(c.copy, CWorkingFiles::CopyToFree(c.model, name)) << c.what;
        EXPECT_EQ(before, std::distance(std::filesystem::directory_iterator(m_folder.Path()), {})) << c.what;
    }
}

TEST_F(WorkingFilesTest, ACopyHoldsTheModelFileByteForByte)
{
    const std::u16string model = Name("a.scn");
    std::string bytes(3 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<char>(i * 131 + (i >> 12));
    }
    Touch(model, bytes);
    std::u16string name;
    ASSERT_EQ(S_OK, CWorkingFiles::CopyToFree(model, name));
    std::ifstream in(CWorkingFiles::PathOf(name), std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(in)), {}) == bytes);
}

// Every name is created exclusively: threads and processes that ask at once never share one.
TEST_F(WorkingFilesTest, ThreadsAndProcessesNeverShareAName)
{
    const std::u16string model = Name("a.scn");
    // Fewer names in all than one search tries, so that no search can run out of candidates.
    constexpr int kPerWorker = 10;
    constexpr int kWorkers = 4;
    auto work = [&]
    {
        int made = 0;
        for (int i = 0; i < kPerWorker; ++i)
        {
            std::u16string name;
            made += CWorkingFiles::CreateFree(model, CWorkingFiles::EKind::Working, name) == S_OK ? 1 : 0;
        }
        return made;
    };
    std::vector<pid_t> children;
    for (int i = 0; i < kWorkers; ++i)
    {
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::_exit(work() == kPerWorker ? 0 : 1);
        }
        children.push_back(child);
    }
    std::vector<std::thread> threads;
    std::atomic<int> madeHere{0};
    for (int i = 0; i < kWorkers; ++i)
    {
        threads.emplace_back([&] { madeHere += work(); });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    for (pid_t child : children)
    {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(kWorkers * kPerWorker, madeHere.load());
    // Each success made a file of its own: a shared name would leave fewer files than successes.
    const auto files = std::distance(std::filesystem::directory_iterator(m_folder.Path()), {});
    EXPECT_EQ(2 * kWorkers * kPerWorker, files);
}

TEST_F(WorkingFilesTest, LeftoversAreFoundByKindLockAndAge)
{
    const std::u16string model = Name("a.scn");
    Touch(model);
    struct SCase
    {
        const char* leaf;
        int age;
        bool locked;
        bool found;
        bool stale;
    };
    const SCase cases[] = {
        {"a.scn~3", -100, false, true, true},    {"a.scn~save4", -100, false, true, true},
        {"a.scn~5", 100, false, true, false},    {"a.scn~6", -100, true, false, false},
        {"a.scn~x", -100, false, false, false},  {"a.scn~", -100, false, false, false},
        {"a.scnx~1", -100, false, false, false}, {"b.scn~1", -100, false, false, false},
    };
    std::vector<int> locks;
    for (const SCase& c : cases)
    {
        Touch(Name(c.leaf));
        Age(Name(c.leaf), c.age);
        if (c.locked)
        {
            const int fd = ::open((m_folder / c.leaf).c_str(), O_RDONLY);
            ASSERT_EQ(0, ::flock(fd, LOCK_EX));
            locks.push_back(fd);
        }
    }
    const std::vector<CWorkingFiles::SLeftover> found = CWorkingFiles::FindLeftovers(model);
    for (const SCase& c : cases)
    {
        const auto it =
            std::find_if(found.begin(), found.end(),
                         [&](const CWorkingFiles::SLeftover& l) { return l.name == Name(c.leaf); });
        EXPECT_EQ(c.found, it != found.end()) << c.leaf;
        if (it != found.end())
        {
            EXPECT_EQ(c.stale, it->stale) << c.leaf;
        }
    }

    CWorkingFiles::RemoveLeftovers(model, false);
    for (const SCase& c : cases)
    {
        EXPECT_EQ(!(c.found && c.stale), Exists(Name(c.leaf))) << c.leaf;
    }
    CWorkingFiles::RemoveLeftovers(model, true);
    EXPECT_FALSE(Exists(Name("a.scn~5")));
    EXPECT_TRUE(Exists(Name("a.scn~6")));
    for (int fd : locks)
    {
        ::close(fd);
    }
}

TEST_F(WorkingFilesTest, WithoutAModelFileNoLeftoverIsStale)
{
    const std::u16string model = Name("never-saved.scn");
    Touch(model + u"~1");
    Age(model + u"~1", -1000);
    ASSERT_EQ(1u, CWorkingFiles::FindLeftovers(model).size());
    EXPECT_FALSE(CWorkingFiles::FindLeftovers(model)[0].stale);
    EXPECT_TRUE(CWorkingFiles::RemoveLeftovers(model, false).empty());
}
} // namespace
