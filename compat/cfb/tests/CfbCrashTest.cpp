// A process that is killed, or whose disk fills, at any change it makes to a file leaves
// the file exactly as its last commit made it: the file opens, here and in olefile, and
// every stream holds what that commit published.
//
// A scenario of changes and commits runs once to learn the file's committed states and
// the changes it makes to the file on disk. Then, for every change N, a child process
// runs the scenario again and is killed before change N, killed half way through it
// (a torn write), or finds the disk full from change N on.

#include "compat/cfb/CfbFileIo.h"
#include "compat/cfb/tests/CfbListing.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cfbtest;

namespace
{
enum class EFault
{
    kNone,
    kKill, // before change N
    kTear, // half of write N, then killed
    kFull, // every change from N on that needs new disk space fails
};

struct SRecord
{
    SCfbFileChange::EKind kind;
    bool header; // the write that publishes a commit
};

// The hook's state; a child process has its own copy.
EFault g_fault = EFault::kNone;
int g_target = 0;
int g_count = 0;
std::vector<SRecord>* g_record = nullptr;

bool IsHeader(const SCfbFileChange& change)
{
    return change.kind == SCfbFileChange::kWrite && change.offset == 0 && change.length == 512;
}

int OnChange(const SCfbFileChange& change)
{
    const int index = g_count++;
    if (g_record != nullptr)
    {
        g_record->push_back(SRecord{change.kind, IsHeader(change)});
    }
    switch (g_fault)
    {
    case EFault::kKill:
        if (index == g_target)
        {
            ::raise(SIGKILL);
        }
        break;
    case EFault::kTear:
        if (index == g_target)
        {
            [[maybe_unused]] const ssize_t put =
                ::pwrite(change.fd, change.data, change.length / 2, static_cast<off_t>(change.offset));
            ::raise(SIGKILL);
        }
        break;
    case EFault::kFull:
        if (index >= g_target && change.kind == SCfbFileChange::kReserve)
        {
            return ENOSPC;
        }
        if (index >= g_target && change.kind == SCfbFileChange::kWrite)
        {
            struct stat info
            {
            };
            if (::fstat(change.fd, &info) == 0 &&
                change.offset + change.length > static_cast<std::uint64_t>(info.st_size))
            {
                return ENOSPC;
            }
        }
        break;
    case EFault::kNone:
        break;
    }
    return 0;
}

std::u16string Numbered(const char16_t* prefix, int i)
{
    return prefix +
           std::u16string{static_cast<char16_t>(u'0' + i / 10), static_cast<char16_t>(u'0' + i % 10)};
}

// One step of the scenario through a fresh set of handles.
using CStep = std::function<HRESULT(CCfbStorage& root)>;

HRESULT Put(CCfbStorage& storage, const std::u16string& name, std::size_t size, std::uint32_t seed)
{
    std::unique_ptr<CCfbStream> stream;
    const HRESULT hr = storage.CreateStream(name, kCreate, stream);
    return FAILED(hr) ? hr : WriteAll(*stream, Pattern(size, seed));
}

HRESULT WriteAt(CCfbStorage& storage, const std::u16string& name, std::int64_t offset, std::size_t size,
                std::uint32_t seed)
{
    std::unique_ptr<CCfbStream> stream;
    HRESULT hr = storage.OpenStream(name, kOpen, stream);
    if (SUCCEEDED(hr))
    {
        hr = stream->Seek(offset, STREAM_SEEK_SET, nullptr);
    }
    return FAILED(hr) ? hr : WriteAll(*stream, Pattern(size, seed));
}

HRESULT InStorage(CCfbStorage& root, const std::u16string& name, const CStep& step)
{
    std::unique_ptr<CCfbStorage> storage;
    const HRESULT hr = root.OpenStorage(name, kOpen, storage);
    return FAILED(hr) ? hr : step(*storage);
}

// A new stream as two steps, so that a failed write is seen apart from the creation.
void AddStream(std::vector<CStep>& steps, const std::u16string& storage, const std::u16string& name,
               std::size_t size, std::uint32_t seed)
{
    auto inside = [storage](CStep step) -> CStep
    {
        if (storage.empty())
        {
            return step;
        }
        return [storage, step](CCfbStorage& root) { return InStorage(root, storage, step); };
    };
    steps.push_back(inside(
        [name](CCfbStorage& parent)
        {
            std::unique_ptr<CCfbStream> stream;
            return parent.CreateStream(name, kCreate, stream);
        }));
    steps.push_back(
        inside([name, size, seed](CCfbStorage& parent) { return WriteAt(parent, name, 0, size, seed); }));
}

const HRESULT kCommit = MakeHResult(0x0000C0DEu); // marks a commit step in the scenario

// A stream emptied, then written anew: two steps as well.
void AddRewrite(std::vector<CStep>& steps, const std::u16string& name, std::size_t size, std::uint32_t seed)
{
    steps.push_back(
        [name](CCfbStorage& root)
        {
            std::unique_ptr<CCfbStream> stream;
            const HRESULT hr = root.OpenStream(name, kOpen, stream);
            return FAILED(hr) ? hr : stream->SetSize(0);
        });
    steps.push_back([name, size, seed](CCfbStorage& root) { return WriteAt(root, name, 0, size, seed); });
}

std::vector<CStep> Scenario()
{
    std::vector<CStep> steps;
    // Destroy a stream, add one, shrink and rewrite another, add 60 streams, write from
    // inside a stream past its end, commit.
    steps.push_back([](CCfbStorage& root) { return root.DestroyElement(u"Gone"); });
    AddStream(steps, u"", u"Added", 7000, 11);
    AddRewrite(steps, u"Shrink", 20000, 12);
    steps.push_back(
        [](CCfbStorage& root)
        {
            std::unique_ptr<CCfbStorage> many;
            return root.CreateStorage(u"Many", kCreate, many);
        });
    for (int i = 0; i < 60; ++i)
    {
        AddStream(steps, u"Many", Numbered(u"E", i), 37u * i, 100u + i);
    }
    steps.push_back([](CCfbStorage& root) { return WriteAt(root, u"Keep", 5000, 10000, 13); });
    steps.push_back([](CCfbStorage&) { return kCommit; });
    // Replace a large stream, move small ones across the mini-stream cut-off, rename,
    // change a stream in a storage, drop the 60 again, commit.
    AddRewrite(steps, u"Big", 150000, 14);
    steps.push_back([](CCfbStorage& root) { return WriteAt(root, u"Small", 100, 5000, 15); });
    AddRewrite(steps, u"Added", 3000, 16);
    steps.push_back([](CCfbStorage& root) { return root.RenameElement(u"Keep", u"Kept"); });
    steps.push_back(
        [](CCfbStorage& root) {
            return InStorage(root, u"S", [](CCfbStorage& s) { return WriteAt(s, u"Inner", 1000, 500, 17); });
        });
    steps.push_back([](CCfbStorage& root) { return root.DestroyElement(u"Many"); });
    AddStream(steps, u"", u"Last", 9000, 18);
    steps.push_back([](CCfbStorage&) { return kCommit; });
    return steps;
}

class CfbCrashTest : public CTempFolderTest
{
protected:
    void SetUp() override
    {
        CTempFolderTest::SetUp();
        m_start = PathOf("start.scn");
        std::unique_ptr<CCfbStorage> root, storage;
        ASSERT_EQ(CCfbStorage::Create(m_start, kCreate, root), S_OK);
        ASSERT_EQ(Put(*root, u"Keep", 10000, 1), S_OK);
        ASSERT_EQ(Put(*root, u"Gone", 6000, 2), S_OK);
        ASSERT_EQ(Put(*root, u"Shrink", 50000, 3), S_OK);
        ASSERT_EQ(Put(*root, u"Small", 100, 4), S_OK);
        ASSERT_EQ(Put(*root, u"Big", 120000, 5), S_OK);
        ASSERT_EQ(root->CreateStorage(u"S", kCreate, storage), S_OK);
        ASSERT_EQ(Put(*storage, u"Inner", 3000, 6), S_OK);
        storage.reset();
        root.reset();

        // The run without faults: the committed states and the changes on the way.
        const std::string path = PathOf("reference.scn");
        std::filesystem::copy_file(m_start, path);
        m_states.push_back(ListWithOurs(path));
        g_record = &m_changes;
        g_count = 0;
        g_fault = EFault::kNone;
        CCfbFileIo::SetChangeHook(OnChange);
        {
            ASSERT_EQ(CCfbStorage::Open(path, kOpen, root), S_OK);
            for (const CStep& step : Scenario())
            {
                m_before.push_back(ListStorage(*root));
                const HRESULT hr = step(*root);
                if (hr == kCommit)
                {
                    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
                    m_states.push_back(ListStorage(*root));
                    continue;
                }
                ASSERT_EQ(hr, S_OK) << m_before.size();
            }
            root.reset();
        }
        CCfbFileIo::SetChangeHook(nullptr);
        g_record = nullptr;
        ASSERT_EQ(ListWithOurs(path), m_states.back());
        // Each commit publishes with one header write, the release with none.
        ASSERT_EQ(
            std::count_if(m_changes.begin(), m_changes.end(), [](const SRecord& r) { return r.header; }),
            static_cast<std::ptrdiff_t>(m_states.size() - 1));
    }

    // Runs the scenario in a child with the fault at change target on a fresh copy of
    // the starting file; the child's wait status.
    int RunChild(const std::string& path, EFault fault, int target)
    {
        std::filesystem::copy_file(m_start, path, std::filesystem::copy_options::overwrite_existing);
        const pid_t child = ::fork();
        if (child == 0)
        {
            g_fault = fault;
            g_target = target;
            g_count = 0;
            CCfbFileIo::SetChangeHook(OnChange);
            ::_exit(ChildBody(path));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }

    // Exits with the number of commits that succeeded; on a failed step, checks that the
    // step changed nothing the process sees and stops as if killed. 100 and up: a check failed.
    int ChildBody(const std::string& path)
    {
        std::unique_ptr<CCfbStorage> root;
        if (CCfbStorage::Open(path, kOpen, root) != S_OK)
        {
            return 100;
        }
        int commits = 0;
        const std::vector<CStep> steps = Scenario();
        for (std::size_t i = 0; i < steps.size(); ++i)
        {
            HRESULT hr = steps[i](*root);
            if (hr == kCommit)
            {
                hr = root->Commit(STGC_DEFAULT);
                commits += SUCCEEDED(hr) ? 1 : 0;
            }
            if (FAILED(hr))
            {
                if (hr != STG_E_MEDIUMFULL)
                {
                    return 101;
                }
                if (ListStorage(*root) != m_before[i] || ::testing::Test::HasFailure())
                {
                    return 102;
                }
                std::_Exit(commits);
            }
        }
        root.reset(); // the release, as in the run without faults
        std::_Exit(commits);
    }

    std::string m_start;
    std::vector<CListing> m_states;
    std::vector<CListing> m_before;
    std::vector<SRecord> m_changes;
};

TEST_F(CfbCrashTest, AKillOrAFullDiskAtAnyChangeLeavesTheLastCommittedState)
{
    const std::filesystem::path folder = m_folder / "after";
    std::filesystem::create_directories(folder);
    std::vector<std::string> files;
    std::vector<std::size_t> expected;
    int headers = 0;
    int fullDisks = 0;
    const int changes = static_cast<int>(m_changes.size());
    for (int target = 0; target <= changes; ++target)
    {
        const bool reserve = target < changes && m_changes[target].kind == SCfbFileChange::kReserve;
        const bool tear =
            target < changes && m_changes[target].kind == SCfbFileChange::kWrite && !m_changes[target].header;
        for (const EFault fault : {EFault::kKill, EFault::kTear, EFault::kFull})
        {
            if ((fault == EFault::kTear && !tear) ||
                (fault == EFault::kFull && !reserve && target != changes))
            {
                continue;
            }
            const std::string path =
                (folder / (std::to_string(target) + "-" + std::to_string(static_cast<int>(fault)) + ".scn"))
                    .string();
            const int status = RunChild(path, fault, target);
            std::size_t state = static_cast<std::size_t>(headers);
            if (fault == EFault::kFull)
            {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 100)
                    << "full disk from change " << target << ": status " << status;
                state = static_cast<std::size_t>(WEXITSTATUS(status));
                ++fullDisks;
            }
            else if (target < changes)
            {
                ASSERT_TRUE(WIFSIGNALED(status)) << "change " << target << ": status " << status;
            }
            SCOPED_TRACE("change " + std::to_string(target) + " of " + std::to_string(changes) + ", fault " +
                         std::to_string(static_cast<int>(fault)));
            ASSERT_LT(state, m_states.size());
            EXPECT_EQ(ListWithOurs(path), m_states[state]);
            files.push_back(path);
            expected.push_back(state);
        }
        headers += target < changes && m_changes[target].header ? 1 : 0;
    }
    EXPECT_GT(changes, 100);
    EXPECT_GT(fullDisks, 3);

    // olefile reads each file left behind as the same committed state.
    std::string command = "PYTHONIOENCODING=utf-8 /usr/bin/python3 " + Quote(kOlefileScript) + " list-each";
    for (const std::string& file : files)
    {
        command += " " + Quote(file);
    }
    std::string output;
    ASSERT_TRUE(RunCommand(command + " 2>&1", output)) << output.substr(0, 2000);
    std::istringstream lines(output);
    std::string line;
    std::map<std::string, CListing> listings;
    CListing* current = nullptr;
    while (std::getline(lines, line))
    {
        if (line.rfind("F\t", 0) == 0)
        {
            current = &listings[line.substr(2)];
        }
        else
        {
            ASSERT_NE(current, nullptr) << line;
            EXPECT_TRUE(ParseOlefileLine(line, *current)) << line;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        EXPECT_EQ(listings[files[i]], m_states[expected[i]]) << files[i];
    }
}
} // namespace
