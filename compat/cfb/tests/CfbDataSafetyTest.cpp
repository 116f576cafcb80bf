// A full disk is simulated with a file size limit in a child process: writes past it
// fail (EFBIG) the way they would on a full disk. What the file held before must stay
// readable, in the process and on disk.

#include "compat/cfb/tests/CfbTestSupport.h"

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cfbtest;

namespace
{
class CfbDataSafetyTest : public CTempFolderTest
{
protected:
    void SetUp() override
    {
        CTempFolderTest::SetUp();
        m_path = PathOf("model.scn");
        std::unique_ptr<CCfbStorage> root, storage;
        ASSERT_EQ(CCfbStorage::Create(m_path, kCreate, root), S_OK);
        PutStream(*root, u"Small", Pattern(100, 1));
        PutStream(*root, u"Large", Pattern(20000, 2));
        ASSERT_EQ(root->CreateStorage(u"S", kCreate, storage), S_OK);
        PutStream(*storage, u"Inner", Pattern(3000, 3));
    }

    // Runs body in a child whose files may not grow more than headroom bytes past the
    // file's present size; the child's exit code (0 = every check held).
    int RunLimited(std::uint64_t headroom, const std::function<int()>& body)
    {
        const std::uint64_t limit = FileSize(m_path) + headroom;
        const pid_t child = ::fork();
        if (child == 0)
        {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit size{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &size);
            ::_exit(body());
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }

    static bool Holds(CCfbStorage& storage, const std::u16string& name,
                      const std::vector<std::uint8_t>& expected)
    {
        std::unique_ptr<CCfbStream> stream;
        if (storage.OpenStream(name, kOpenRead, stream) != S_OK)
        {
            return false;
        }
        std::vector<std::uint8_t> bytes(expected.size() + 1);
        std::uint32_t read = 0;
        return stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &read) == S_OK &&
               read == expected.size() && std::equal(expected.begin(), expected.end(), bytes.begin());
    }

    static bool HoldsEarlierContent(CCfbStorage& root)
    {
        std::unique_ptr<CCfbStorage> storage;
        return Holds(root, u"Small", Pattern(100, 1)) && Holds(root, u"Large", Pattern(20000, 2)) &&
               root.OpenStorage(u"S", kOpenRead, storage) == S_OK &&
               Holds(*storage, u"Inner", Pattern(3000, 3));
    }

    void ExpectEarlierContentOnDisk()
    {
        std::unique_ptr<CCfbStorage> root;
        ASSERT_EQ(CCfbStorage::Open(m_path, kOpen, root), S_OK);
        EXPECT_TRUE(HoldsEarlierContent(*root));
        // And the file takes new data again once there is room.
        PutStream(*root, u"Later", Pattern(1u << 20, 9));
        root.reset();
        ASSERT_EQ(CCfbStorage::Open(m_path, kOpenRead, root), S_OK);
        EXPECT_TRUE(HoldsEarlierContent(*root));
        EXPECT_TRUE(Holds(*root, u"Later", Pattern(1u << 20, 9)));
    }

    std::string m_path;
};

TEST_F(CfbDataSafetyTest, WritesThatRunOutOfSpaceLeaveEarlierContentReadable)
{
    const int result = RunLimited(
        32768,
        [this]
        {
            std::unique_ptr<CCfbStorage> root;
            if (CCfbStorage::Open(m_path, kOpen, root) != S_OK)
            {
                return 1;
            }
            const auto big = Pattern(1u << 20, 5);
            std::unique_ptr<CCfbStream> stream;
            std::uint32_t written = 0;
            // Growing a regular stream from its end and from inside it, moving a small
            // one out of the mini stream.
            for (const auto& [name, offset] :
                 {std::pair{u"Large", 20000}, std::pair{u"Large", 10000}, std::pair{u"Small", 100}})
            {
                if (root->OpenStream(name, kOpen, stream) != S_OK ||
                    stream->Seek(offset, STREAM_SEEK_SET, nullptr) != S_OK ||
                    stream->Write(big.data(), static_cast<std::uint32_t>(big.size()), &written) !=
                        STG_E_MEDIUMFULL ||
                    written != 0)
                {
                    return 2;
                }
                stream.reset();
            }
            // A stream written since the last commit, then written from its middle past
            // its end: the bytes it held stay.
            if (root->CreateStream(u"New", kCreate, stream) != S_OK ||
                WriteAll(*stream, Pattern(10000, 6)) != S_OK ||
                stream->Seek(5000, STREAM_SEEK_SET, nullptr) != S_OK ||
                stream->Write(big.data(), static_cast<std::uint32_t>(big.size()), &written) !=
                    STG_E_MEDIUMFULL ||
                written != 0 || ReadAll(*stream) != Pattern(10000, 6))
            {
                return 3;
            }
            stream.reset();
            if (!HoldsEarlierContent(*root))
            {
                return 4;
            }
            // The final release tries to write the tables; it may fail as well.
            return 0;
        });
    EXPECT_EQ(result, 0);

    {
        std::unique_ptr<CCfbStorage> root;
        ASSERT_EQ(CCfbStorage::Open(m_path, kOpenRead, root), S_OK);
        std::unique_ptr<CCfbStream> stream;
        if (root->OpenStream(u"New", kOpenRead, stream) == S_OK)
        {
            EXPECT_EQ(ReadAll(*stream), Pattern(10000, 6)) << "a failed write must not count";
        }
    }
    ExpectEarlierContentOnDisk();
}

// A process that dies without committing leaves the file as its last commit made it,
// whatever it destroyed, added or rewrote since. (The kill at every single change is
// CfbCrashTest.)
TEST_F(CfbDataSafetyTest, AProcessThatDiesBeforeCommittingLeavesTheLastCommit)
{
    const int result = RunLimited(
        64u << 20,
        [this]
        {
            std::unique_ptr<CCfbStorage> root, storage;
            std::unique_ptr<CCfbStream> stream;
            if (CCfbStorage::Open(m_path, kOpen, root) != S_OK || root->DestroyElement(u"Large") != S_OK ||
                root->CreateStream(u"New", kCreate, stream) != S_OK ||
                WriteAll(*stream, Pattern(40000, 8)) != S_OK)
            {
                return 1;
            }
            stream.reset();
            if (root->OpenStorage(u"S", kOpen, storage) != S_OK ||
                storage->OpenStream(u"Inner", kOpen, stream) != S_OK || stream->SetSize(0) != S_OK ||
                WriteAll(*stream, Pattern(3000, 7)) != S_OK)
            {
                return 2;
            }
            std::_Exit(0); // no release, no flush: as if the process were killed here
        });
    ASSERT_EQ(result, 0);

    std::unique_ptr<CCfbStorage> root, storage;
    ASSERT_EQ(CCfbStorage::Open(m_path, kOpenRead, root), S_OK);
    ASSERT_EQ(root->OpenStorage(u"S", kOpenRead, storage), S_OK);
    auto content = [](CCfbStorage& parent, const std::u16string& name) -> std::vector<std::uint8_t>
    {
        std::unique_ptr<CCfbStream> stream;
        return parent.OpenStream(name, kOpenRead, stream) == S_OK ? ReadAll(*stream)
                                                                  : std::vector<std::uint8_t>{1, 2, 3};
    };
    // Nothing was committed since the file was made: it holds exactly that.
    const std::vector<std::uint8_t> absent{1, 2, 3};
    EXPECT_EQ(content(*root, u"Small"), Pattern(100, 1));
    EXPECT_EQ(content(*root, u"Large"), Pattern(20000, 2));
    EXPECT_EQ(content(*root, u"New"), absent);
    EXPECT_EQ(content(*storage, u"Inner"), Pattern(3000, 3));
}

TEST_F(CfbDataSafetyTest, ACommitThatRunsOutOfSpaceLeavesTheLastCommittedState)
{
    const int result =
        RunLimited(0,
                   [this]
                   {
                       std::unique_ptr<CCfbStorage> root;
                       if (CCfbStorage::Open(m_path, kOpen, root) != S_OK)
                       {
                           return 1;
                       }
                       // New directory entries need new directory sectors; the creation or the
                       // commit finds the disk full.
                       std::unique_ptr<CCfbStream> stream;
                       HRESULT hr = S_OK;
                       for (int i = 0; i < 40 && SUCCEEDED(hr); ++i)
                       {
                           const std::u16string name{u'E', static_cast<char16_t>(u'0' + i / 10),
                                                     static_cast<char16_t>(u'0' + i % 10)};
                           hr = root->CreateStream(name, kCreate, stream);
                       }
                       stream.reset();
                       if (SUCCEEDED(hr))
                       {
                           hr = root->Commit(STGC_DEFAULT);
                       }
                       if (hr != STG_E_MEDIUMFULL)
                       {
                           return 3;
                       }
                       return HoldsEarlierContent(*root) ? 0 : 4;
                   });
    EXPECT_EQ(result, 0);
    ExpectEarlierContentOnDisk();
}
} // namespace
