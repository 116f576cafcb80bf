#include "shared/platform/Win32File.h"

#include "framework/ui_framework/RefPtr.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
using Chain = std::vector<std::string>;

CRefPtr<CWin32File> Open(const std::string& path, std::int32_t accessType, std::int32_t mode)
{
    CRefPtr<CWin32File> file = new CWin32File();
    file->OpenFile(path.c_str(), accessType, mode);
    return file;
}

std::string ReadAllThrough(CWin32File& file, std::int64_t chunk)
{
    std::string text;
    std::vector<char> buffer(static_cast<std::size_t>(chunk));
    for (;;)
    {
        const std::int64_t got = file.ReadBytes(buffer.data(), chunk, false);
        if (got == 0)
        {
            return text;
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
}
} // namespace

TEST(Win32FileTest, OpeningFailuresNameTheFileAndTheCause)
{
    CScratchFolder scratch;
    const std::string missing = scratch / "missing.txt";
    const std::string missingFolder = scratch / "nowhere/new.txt";
    const std::string folder = scratch.Path();
    struct Case
    {
        std::string path;
        std::int32_t accessType;
        const char* cause;
    };
    const Case cases[] = {
        {missing, 1, "File or path not found."},
        {missing, 2, "File or path not found."},
        {missing, 4, "File or path not found."},
        {missingFolder, 3, "File or path not found."},
        {folder, 1, "The path names a folder, not a file."},
        // A drive letter names nothing on this system, whatever the current folder holds.
        {"C:\\data\\missing.txt", 1, "File or path not found."},
    };
    for (const Case& c : cases)
    {
        CRefPtr<CWin32File> file = new CWin32File();
        const Chain chain = ORVELLE_ERROR_CHAIN(file->OpenFile(c.path.c_str(), c.accessType, 2));
        ASSERT_EQ(2u, chain.size()) << c.path;
        EXPECT_EQ("Tried to open file \"" + c.path + "\" in method OpenFile()", chain[0]);
        EXPECT_EQ(c.cause, chain[1]) << c.path;
        EXPECT_FALSE(file->IsOpen());
        EXPECT_EQ(nullptr, file->GetFileName());
    }
    EXPECT_FALSE(PathExists(scratch / "nowhere"));
}

TEST(Win32FileTest, FilesWithoutRightsGiveTheAccessMessage)
{
    CScratchFolder scratch;
    const std::string secret = scratch / "secret.txt";
    const std::string readOnly = scratch / "readonly.txt";
    WriteFileBytes(secret, "secret");
    WriteFileBytes(readOnly, "keep");
    ::chmod(secret.c_str(), 0000);
    ::chmod(readOnly.c_str(), 0444);
    const char* denied = "Access to file is denied, perhaps file is read-only or in use by another process.";
    const int result = RunInChild(
        [&]
        {
            CRefPtr<CWin32File> file = new CWin32File();
            const Chain reading = ORVELLE_ERROR_CHAIN(file->OpenFile(secret.c_str(), 1, 1));
            const Chain replacing = ORVELLE_ERROR_CHAIN(file->OpenFile(readOnly.c_str(), 3, 1));
            const Chain appending = ORVELLE_ERROR_CHAIN(file->OpenFile(readOnly.c_str(), 4, 1));
            return reading.size() == 2 && reading[1] == denied && replacing.size() == 2 &&
                           replacing[1] == denied && appending.size() == 2 && appending[1] == denied
                       ? 0
                       : 1;
        },
        true);
    EXPECT_EQ(0, result);
    EXPECT_EQ("keep", ReadFileBytes(readOnly));
    EXPECT_EQ((std::vector<std::string>{"readonly.txt", "secret.txt"}), NamesIn(scratch.Path()));
}

TEST(Win32FileTest, AccessTypesReadWriteReplaceAndAppend)
{
    CScratchFolder scratch;
    const std::string path = scratch / "data.bin";
    WriteFileBytes(path, "0123456789");

    {
        CRefPtr<CWin32File> file = Open(path, 2, 1);
        char buffer[4] = {};
        EXPECT_EQ(4, file->ReadBytesAt(buffer, 4, 3, true));
        EXPECT_EQ("3456", std::string(buffer, 4));
        EXPECT_EQ(2, file->WriteBytesAt("ab", 2, 8, true, true));
    }
    EXPECT_EQ("01234567ab", ReadFileBytes(path));

    {
        CRefPtr<CWin32File> file = Open(path, 4, 1);
        file->WriteBytesAt("XY", 2, 0, true, false);
    }
    EXPECT_EQ("01234567abXY", ReadFileBytes(path));

    {
        // Replacing: nothing of the old contents stays.
        CRefPtr<CWin32File> file = Open(path, 3, 1);
        file->WriteBytes("new", 3, true, false);
    }
    EXPECT_EQ("new", ReadFileBytes(path));

    Open(path, 3, 2)->Close();
    EXPECT_EQ("", ReadFileBytes(path));
}

TEST(Win32FileTest, ReplacementShowsOnlyWhenClosedAndKeepsPermissions)
{
    CScratchFolder scratch;
    const std::string path = scratch / "settings.ini";
    WriteFileBytes(path, "old contents");
    ::chmod(path.c_str(), 0640);

    CRefPtr<CWin32File> file = Open(path, 3, 2);
    file->WriteBytes("new", 3, true, false);
    EXPECT_EQ("old contents", ReadFileBytes(path));
    // The size is that of what this file holds so far.
    EXPECT_EQ(3, file->GetFileSizeInBytes());
    file->Close();
    EXPECT_EQ("new", ReadFileBytes(path));
    EXPECT_EQ(0640u, ModeOf(path));
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, NamesIn(scratch.Path()));
    // Closed, the file is measured by its path.
    EXPECT_EQ(3, file->GetFileSizeInBytes());
    EXPECT_STREQ(path.c_str(), file->GetFileName());
}

TEST(Win32FileTest, TextModeWritesCarriageReturnLineFeedAndReadsEitherEnding)
{
    CScratchFolder scratch;
    const std::string path = scratch / "log.txt";
    {
        CRefPtr<CWin32File> file = Open(path, 3, 3);
        EXPECT_EQ(4, file->WriteBytes("a\nb\n", 4, true, false));
        EXPECT_EQ(5, file->WriteString("%s=%d\n", "n", 42));
    }
    EXPECT_EQ("a\r\nb\r\nn=42\r\n", ReadFileBytes(path));
    CRefPtr<CWin32File> file = Open(path, 1, 3);
    EXPECT_EQ("a\nb\nn=42\n", ReadAllThrough(*file, 64));
    EXPECT_TRUE(file->IsEOF());

    struct Case
    {
        const char* onDisk;
        const char* read;
    };
    const Case cases[] = {
        {"x\ny\n", "x\ny\n"},             // line feeds alone
        {"x\r\ny\r\n", "x\ny\n"},         // carriage return and line feed
        {"x\ry\r", "x\ry\r"},             // a carriage return alone stays
        {"ab\r\ncd\r\r\n", "ab\ncd\r\n"}, // pairs split across reads of 3 bytes
    };
    for (const Case& c : cases)
    {
        WriteFileBytes(path, c.onDisk);
        CRefPtr<CWin32File> reader = Open(path, 1, 3);
        EXPECT_EQ(c.read, ReadAllThrough(*reader, 3)) << c.onDisk;
        CRefPtr<CWin32File> raw = Open(path, 1, 1);
        EXPECT_EQ(c.onDisk, ReadAllThrough(*raw, 3));
    }
}

TEST(Win32FileTest, ReadingAtTheEndAndFailuresOfClosedFiles)
{
    CScratchFolder scratch;
    const std::string path = scratch / "short.bin";
    WriteFileBytes(path, "abc");
    CRefPtr<CWin32File> file = Open(path, 1, 2);
    char buffer[8] = {};
    EXPECT_FALSE(file->IsEOF());
    EXPECT_EQ(3, file->ReadBytes(buffer, 8, true));
    EXPECT_EQ(0, file->ReadBytes(buffer, 8, false));
    EXPECT_TRUE(file->IsEOF());

    EXPECT_EQ((Chain{"Tried to read 4 bytes from file at offset -1 in method ReadBytesAt()",
                     "Invalid flag passed to open function (programming error)."}),
              ORVELLE_ERROR_CHAIN(file->ReadBytesAt(buffer, 4, -1, false)));

    file->Close();
    EXPECT_FALSE(file->IsOpen());
    EXPECT_STREQ(path.c_str(), file->GetFileName());
    EXPECT_EQ(
        (Chain{"Tried to write 2 bytes in method WriteBytes()", "File handle is bad, or access is denied."}),
        ORVELLE_ERROR_CHAIN(file->WriteBytes("ab", 2, true, false)));
    EXPECT_EQ((Chain{"Tried to read 8 bytes from file in method ReadBytes()",
                     "File handle is bad, or access is denied."}),
              ORVELLE_ERROR_CHAIN(file->ReadBytes(buffer, 8, false)));
    EXPECT_EQ((Chain{"Attempted to return end-of-file status for a Win32 file",
                     "File handle is bad, or access is denied."}),
              ORVELLE_ERROR_CHAIN(file->IsEOF()));
    EXPECT_EQ(3, file->GetFileSizeInBytes());

    CRefPtr<CWin32File> never = new CWin32File();
    EXPECT_EQ(0, never->GetFileSizeInBytes());
}

TEST(Win32FileTest, WriteStringKeepsToItsLimit)
{
    CScratchFolder scratch;
    const std::string path = scratch / "strings.txt";
    CRefPtr<CWin32File> file = Open(path, 3, 2);
    const std::string fits(1023, 'x');
    EXPECT_EQ(-1, file->WriteString("%s!", fits.c_str()));
    EXPECT_EQ(0, file->WriteString("%s", ""));
    EXPECT_EQ(1023, file->WriteString("%s", fits.c_str()));
    file->Close();
    EXPECT_EQ(fits, ReadFileBytes(path));
}

TEST(Win32FileTest, SizesAndOffsetsBeyondFourGigabytes)
{
    CScratchFolder scratch;
    const std::string path = scratch / "large.bin";
    WriteFileBytes(path, "");
    const std::int64_t offset = 5'000'000'000LL;
    CRefPtr<CWin32File> file = Open(path, 2, 1);
    // Sparse: only the last block takes room on disk.
    EXPECT_EQ(4, file->WriteBytesAt("tail", 4, offset, true, false));
    EXPECT_EQ(offset + 4, file->GetFileSizeInBytes());
    char buffer[4] = {};
    EXPECT_EQ(4, file->ReadBytesAt(buffer, 4, offset, true));
    EXPECT_EQ("tail", std::string(buffer, 4));
    EXPECT_TRUE(file->IsEOF());
}

TEST(Win32FileTest, FullDiskRaisesOutOfSpace)
{
    if (!PathExists("/dev/full"))
    {
        GTEST_SKIP() << "no /dev/full";
    }
    CRefPtr<CWin32File> file = Open("/dev/full", 4, 2);
    EXPECT_EQ((Chain{"Tried to write 5 bytes in method WriteBytes()", "Out of space on disk."}),
              ORVELLE_ERROR_CHAIN(file->WriteBytes("hello", 5, true, false)));
    EXPECT_EQ((Chain{"Tried to write a string to the file in method WriteString()", "Out of space on disk."}),
              ORVELLE_ERROR_CHAIN(file->WriteString("%d", 12)));
}

TEST(Win32FileTest, FailedReplacementLeavesTheGoodFileAndNoDebris)
{
    CScratchFolder scratch;
    const std::string path = scratch / "model.dat";
    WriteFileBytes(path, "good");
    // A file size limit makes the disk "full" after 4 KB, for the child process only.
    const int result = RunWithFileSizeLimit(
        4096,
        [&]
        {
            CRefPtr<CWin32File> file = Open(path, 3, 2);
            const std::string block(10000, 'n');
            const Chain chain = ORVELLE_ERROR_CHAIN(
                file->WriteBytes(block.data(), static_cast<std::int64_t>(block.size()), true, false));
            if (chain.size() != 2 || chain[0] != "Tried to write 10000 bytes in method WriteBytes()" ||
                chain[1].rfind("File too large", 0) != 0)
            {
                return 11;
            }
            // Closing after the failure keeps the old contents.
            file->Close();
            return 0;
        });
    EXPECT_EQ(0, result);
    EXPECT_EQ("good", ReadFileBytes(path));
    EXPECT_EQ(std::vector<std::string>{"model.dat"}, NamesIn(scratch.Path()));
}

TEST(Win32FileTest, StoredNamesFindFilesThatDifferInCase)
{
    CScratchFolder scratch;
    std::filesystem::create_directory(scratch / "Scans");
    const std::string actual = scratch / "Scans/Part_Raising.DAT";
    WriteFileBytes(actual, "raw");
    const std::string stored = scratch.Path() + "\\scans\\part_raising.dat";

    CRefPtr<CWin32File> file = Open(stored, 1, 1);
    EXPECT_STREQ(actual.c_str(), file->GetFileName());
    char buffer[3] = {};
    EXPECT_EQ(3, file->ReadBytes(buffer, 3, true));
    file->Close();

    // Saving under the stored name replaces the file that is there rather than adding a twin.
    Open(stored, 3, 1)->WriteBytes("new", 3, true, false);
    EXPECT_EQ("new", ReadFileBytes(actual));
    EXPECT_EQ(std::vector<std::string>{"Part_Raising.DAT"}, NamesIn(scratch / "Scans"));
}

TEST(Win32FileTest, OpeningAgainFinishesTheEarlierFile)
{
    CScratchFolder scratch;
    const std::string first = scratch / "first.txt";
    const std::string second = scratch / "second.txt";
    WriteFileBytes(second, "second");
    CRefPtr<CWin32File> file = Open(first, 3, 2);
    file->WriteBytes("first", 5, true, false);
    EXPECT_STREQ(second.c_str(), file->OpenFile(second.c_str(), 1, 2));
    EXPECT_EQ("first", ReadFileBytes(first));
    char buffer[6] = {};
    EXPECT_EQ(6, file->ReadBytes(buffer, 6, true));
}

TEST(Win32FileTest, WritableFileInAClosedFolderIsRewrittenInPlace)
{
    CScratchFolder scratch;
    const std::string folder = scratch / "closed";
    const std::string path = folder + "/open.txt";
    std::filesystem::create_directory(folder);
    WriteFileBytes(path, "old contents");
    ::chmod(path.c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
    const int result = RunInChild(
        [&]
        {
            CRefPtr<CWin32File> file = Open(path, 3, 2);
            file->WriteBytes("new", 3, true, false);
            file->Close();
            return 0;
        },
        true);
    EXPECT_EQ(0, result);
    EXPECT_EQ("new", ReadFileBytes(path));
}
