// Writing a JPEG replaces a user's file: a write that runs out of space, or a process killed at any
// write, must leave the earlier file as it was. A full disk is simulated with a file size limit in
// a child process (writes past it fail with EFBIG); a kill by a write function that kills the child
// at its n-th write.

#include "shared/imaging/ImageManager.h"
#include "shared/imaging/JpegCodec.h"
#include "shared/imaging/JpegFileHandler.h"
#include "shared/imaging/tests/JpegTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace imagetest;

namespace
{
int s_writesLeft = 0;

// Writes half of the n-th block, then the process dies as if killed at that moment.
ssize_t KillingWrite(int descriptor, const void* data, std::size_t size)
{
    if (--s_writesLeft == 0)
    {
        [[maybe_unused]] const ssize_t partial = ::write(descriptor, data, size / 2);
        ::kill(::getpid(), SIGKILL);
    }
    return ::write(descriptor, data, size);
}

class CJpegDataSafetyTest : public CTempFolderTest
{
protected:
    void SetUp() override
    {
        CTempFolderTest::SetUp();
        m_manager->RegisterFileHandler(m_handler.Get(), 2);
        m_path = PathOf("texture.jpg");
        m_manager->WriteImageToFile(ImageOf(Gradient(40, 30), 2).Get(), m_path.c_str(), 2);
        m_earlier = ReadBytes(m_path);
        ASSERT_FALSE(m_earlier.empty());
        // Large and busy enough to take many blocks of the encoder's output.
        m_next = Gradient(600, 400);
        for (std::size_t i = 0; i < m_next.bytes.size(); ++i)
        {
            m_next.bytes[i] = static_cast<std::uint8_t>(m_next.bytes[i] ^ ((i * 2654435761u) >> 27));
        }
    }

    // Runs body in a child process; its exit code, or 100 + the signal that ended it.
    static int RunInChild(const std::function<int()>& body)
    {
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::_exit(body());
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }

    bool WriteNext() const
    {
        try
        {
            m_manager->WriteImageToFile(ImageOf(m_next, 2).Get(), m_path.c_str(), 2);
            return true;
        }
        catch (CError* error)
        {
            delete error;
            return false;
        }
    }

    // Files in the folder besides the target: leftovers of an interrupted write.
    std::size_t OtherFiles() const
    {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
        {
            count += entry.path() != m_path ? 1 : 0;
        }
        return count;
    }

    CRefPtr<CImageManager> m_manager{new CImageManager()};
    CRefPtr<CJpegFileHandler> m_handler{new CJpegFileHandler()};
    std::string m_path;
    std::vector<std::uint8_t> m_earlier;
    SPixmap m_next;
};
} // namespace

TEST_F(CJpegDataSafetyTest, AWriteThatRunsOutOfSpaceFailsAndKeepsTheEarlierFile)
{
    const int result = RunInChild(
        [this]
        {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{8192, 8192};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try
            {
                m_manager->WriteImageToFile(ImageOf(m_next, 2).Get(), m_path.c_str(), 2);
                return 1;
            }
            catch (CError* error)
            {
                const std::vector<std::string> chain = Chain(error);
                return chain.size() == 5 && chain[2] == "Failed to write to the JPEG file." &&
                               chain[4] == "Failure while using JPEG library."
                           ? 0
                           : 2;
            }
        });
    EXPECT_EQ(result, 0) << "1: the write reported success, 2: another error";
    EXPECT_EQ(ReadBytes(m_path), m_earlier);
    EXPECT_EQ(OtherFiles(), 0u) << "the failed write leaves no temporary file";

    // With room again the write succeeds.
    ASSERT_TRUE(WriteNext());
    CRefPtr<IImageReference> image = m_manager->ReadImageFromFile(m_path.c_str(), 2, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(PixmapOf(*image).width, m_next.width);
    EXPECT_NE(ReadBytes(m_path), m_earlier);
}

TEST_F(CJpegDataSafetyTest, AProcessKilledAtAnyWriteLeavesTheEarlierFile)
{
    int kills = 0;
    for (int n = 1;; ++n)
    {
        ASSERT_LT(n, 1000) << "the write never completed";
        const int result = RunInChild(
            [this, n]
            {
                s_writesLeft = n;
                JpegSetWriteFunction(&KillingWrite);
                return WriteNext() ? 0 : 1;
            });
        if (result == 100 + SIGKILL)
        {
            ++kills;
            ASSERT_EQ(ReadBytes(m_path), m_earlier) << "killed at write " << n;
            continue;
        }
        ASSERT_EQ(result, 0) << "write " << n;
        break;
    }
    EXPECT_GE(kills, 3) << "the image should take several writes";
    const std::vector<std::uint8_t> written = ReadBytes(m_path);
    EXPECT_NE(written, m_earlier);
    EXPECT_EQ(DecodeWithDjpeg(m_folder, m_path).width, m_next.width);
}
