#include "shared/platform/Win32FileManager.h"

#include "shared/platform/IPlatformFile.h"
#include "shared/platform/IPlatformFileInfo.h"
#include "shared/platform/tests/FileTestSupport.h"
#include "shared/system/Text.h"
#include "shared/system/ValidatePointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
using Chain = std::vector<std::string>;

std::string TextOf(const CText& text)
{
    return text.GetText() ? text.GetText() : "";
}

std::vector<std::string> FindAll(CWin32FileManager& manager, CRefPtr<IPlatformFileInfo> info)
{
    std::vector<std::string> names;
    if (!info)
    {
        return names;
    }
    do
    {
        CText name;
        info->GetName(name);
        names.push_back(TextOf(name));
    } while (manager.FindNext(info.Get()));
    return names;
}

class CCountingDownloader : public CRefCounted, public IFileDownloader
{
public:
    explicit CCountingDownloader(std::int32_t result) : m_result(result) {}
    std::int32_t Download(const char* source, const char* target) override
    {
        ++m_calls;
        m_last = std::string(source) + " -> " + target;
        return m_result;
    }
    std::int32_t m_result;
    std::atomic<int> m_calls{0};
    std::string m_last;
};

class Win32FileManagerTest : public ::testing::Test
{
protected:
    CRefPtr<CWin32FileManager> m_manager = new CWin32FileManager();
};
} // namespace

TEST_F(Win32FileManagerTest, MakesPathsRelative)
{
    struct Case
    {
        const char* target;
        const char* base;
        bool result;
        const char* relative;
        std::int32_t up;
        std::int32_t down;
    };
    const Case cases[] = {
        {"C:\\a\\x\\y.txt", "C:\\a\\b\\c", true, "../../x/y.txt", 2, 2},
        {"C:/a/x/y.txt", "C:/a", true, "x/y.txt", 0, 2},
        {"C:\\A\\b", "c:\\a", true, "b", 0, 1},
        {"D:\\x", "C:\\a", false, "", 0, 0},
        {"/home/u/scans/a.dat", "/home/u/models", true, "../scans/a.dat", 1, 2},
        {"/srv/x", "/home/u", true, "../../srv/x", 2, 2},
        {"//server/share/d/f", "\\\\server\\share", true, "d/f", 0, 2},
        {"rel/x", "/home", false, "", 0, 0},
        {"/a/b", "/a/b", true, "", 0, 0},
    };
    for (const Case& c : cases)
    {
        CText out("previous");
        std::int32_t up = -1;
        std::int32_t down = -1;
        EXPECT_EQ(c.result, m_manager->MakePathRelative(c.target, c.base, out, up, down)) << c.target;
        EXPECT_EQ(c.relative, TextOf(out)) << c.target << " from " << c.base;
        EXPECT_EQ(c.up, up) << c.target;
        EXPECT_EQ(c.down, down) << c.target;
        CText shortForm;
        EXPECT_EQ(c.result, m_manager->MakePathRelative(c.target, c.base, shortForm));
        EXPECT_EQ(c.relative, TextOf(shortForm));
    }
}

TEST_F(Win32FileManagerTest, MakesPathsAbsolute)
{
    struct Case
    {
        const char* relative;
        const char* base;
        bool result;
        const char* absolute;
    };
    const Case cases[] = {
        {"..\\x\\y.txt", "C:\\a\\b", true, "C:/a/x/y.txt"},
        {"..", "C:", false, ""},
        {".\\x", "C:\\a", true, "C:/a/x"},
        {"x/./y/../z", "/home/u", true, "/home/u/x/z"},
        {"a/../..", "/home/u", true, "/home"},
        {"..", "/home", true, "/"},
        {"..", "/", false, ""},
        {"x", "", false, ""},
        // An absolute path keeps its own root.
        {"/etc/../srv/x", "/home/u", true, "/srv/x"},
        {"D:\\x", "C:\\a", true, "D:/x"},
    };
    for (const Case& c : cases)
    {
        CText out("previous");
        EXPECT_EQ(c.result, m_manager->MakePathAbsolute(c.relative, c.base, out)) << c.relative;
        EXPECT_EQ(c.absolute, TextOf(out)) << c.relative << " on " << c.base;
    }
}

TEST_F(Win32FileManagerTest, TellsRelativeFromAbsolutePaths)
{
    EXPECT_FALSE(m_manager->IsPathRelative("C:\\x"));
    EXPECT_FALSE(m_manager->IsPathRelative("\\\\srv\\share"));
    EXPECT_FALSE(m_manager->IsPathRelative("\\x"));
    EXPECT_FALSE(m_manager->IsPathRelative("/home/u"));
    EXPECT_TRUE(m_manager->IsPathRelative("x\\y"));
    EXPECT_TRUE(m_manager->IsPathRelative("x/y"));
    EXPECT_TRUE(m_manager->IsPathRelative(nullptr));
    EXPECT_EQ(
        (Chain{"Tried to check if the path \"\" is relative in method CWin32FileManager::IsPathRelative()",
               "Zero segments returned from non-empty string."}),
        ORVELLE_ERROR_CHAIN(m_manager->IsPathRelative("")));
}

TEST_F(Win32FileManagerTest, SegmentsAndJoinsPaths)
{
    struct Case
    {
        const char* path;
        std::vector<std::string> segments;
        const char* joined;
    };
    const Case cases[] = {
        {"C:\\a\\\\b\\", {"C:", "a", "b"}, "C:/a/b"},
        {"\\\\server\\share\\dir", {"//server", "share", "dir"}, "//server/share/dir"},
        {"//server", {"//server"}, "//server"},
        {"/home/u", {"", "home", "u"}, "/home/u"},
        {"/", {""}, "/"},
        {"name", {"name"}, "name"},
        {"", {}, ""},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::string> segments = m_manager->SegmentPath(c.path);
        EXPECT_EQ(c.segments, segments) << c.path;
        CText joined("previous");
        m_manager->JoinPath(segments, joined);
        EXPECT_EQ(c.joined, TextOf(joined)) << c.path;
    }
}

TEST_F(Win32FileManagerTest, TakesPathsApart)
{
    struct Case
    {
        const char* path;
        bool nameResult;
        const char* name;
        bool noExtResult;
        const char* noExt;
        bool extResult;
        const char* ext;
        bool folderResult;
        const char* folder;
    };
    const Case cases[] = {
        {"report", true, "report", false, "", false, "", false, ""},
        {"C:\\d\\README", true, "README", false, "", false, "", true, "C:/d"},
        {"a.b.txt", true, "a.b.txt", true, "a.b", true, "txt", false, ""},
        {"/home/u/scan.v2/part", true, "part", false, "", false, "", true, "/home/u/scan.v2"},
        {"/home/u/.profile", true, ".profile", false, "", true, "profile", true, "/home/u"},
        {"/home/u/", false, "", false, "", false, "", true, "/home/u"},
        {"dir\\file.", true, "file.", true, "file", false, "", true, "dir"},
        {"\\x.txt", true, "x.txt", true, "x", true, "txt", false, ""},
    };
    for (const Case& c : cases)
    {
        CText out;
        EXPECT_EQ(c.nameResult, m_manager->ExtractFileName(c.path, out)) << c.path;
        EXPECT_EQ(c.name, TextOf(out)) << c.path;
        EXPECT_EQ(c.noExtResult, m_manager->ExtractFileNameNoExt(c.path, out)) << c.path;
        EXPECT_EQ(c.noExt, TextOf(out)) << c.path;
        EXPECT_EQ(c.extResult, m_manager->ExtractFileExt(c.path, out)) << c.path;
        EXPECT_EQ(c.ext, TextOf(out)) << c.path;
        EXPECT_EQ(c.folderResult, m_manager->ExtractFilePath(c.path, out)) << c.path;
        EXPECT_EQ(c.folder, TextOf(out)) << c.path;
    }
    CText out("previous");
    m_manager->BackSlashPath("C:\\a/b\\c", out);
    EXPECT_EQ("C:/a/b/c", TextOf(out));
    m_manager->BackSlashPath(nullptr, out);
    EXPECT_EQ("", TextOf(out));
    EXPECT_EQ('\0', m_manager->GetCurrentDriveLetter());
}

TEST_F(Win32FileManagerTest, TakesWebAddressesApart)
{
    const char* address = "http://host/dir/sub/page.html";
    EXPECT_TRUE(m_manager->IsWebAddress(address));
    EXPECT_FALSE(m_manager->IsWebAddress("HTTP://host/page"));
    EXPECT_FALSE(m_manager->IsWebAddress("ftp://host/page"));
    EXPECT_FALSE(m_manager->IsWebAddress(nullptr));

    using Extract = bool (CWin32FileManager::*)(const char*, IText&);
    struct Case
    {
        const char* address;
        Extract extract;
        bool result;
        const char* out;
    };
    const Case cases[] = {
        {address, &CWin32FileManager::ExtractWebSite, true, "host"},
        {address, &CWin32FileManager::ExtractWebFullPath, true, "dir/sub/page.html"},
        {address, &CWin32FileManager::ExtractWebFullPathNoPage, true, "host/dir/sub"},
        {address, &CWin32FileManager::ExtractWebPathNoPage, true, "dir/sub"},
        {address, &CWin32FileManager::ExtractWebPage, true, "page.html"},
        {"http://host\\dir\\page.html", &CWin32FileManager::ExtractWebFullPath, true, "dir/page.html"},
        {"http://host/page.html", &CWin32FileManager::ExtractWebFullPathNoPage, true, "host"},
        {"http://host/page.html", &CWin32FileManager::ExtractWebPathNoPage, false, ""},
        {"http://host", &CWin32FileManager::ExtractWebSite, false, ""},
        {"file://host/page.html", &CWin32FileManager::ExtractWebPage, false, ""},
    };
    for (const Case& c : cases)
    {
        CText out("previous");
        EXPECT_EQ(c.result, ((*m_manager).*c.extract)(c.address, out)) << c.address;
        EXPECT_EQ(c.out, TextOf(out)) << c.address;
    }
}

TEST_F(Win32FileManagerTest, TakesArchivePathsApart)
{
    struct Case
    {
        const char* path;
        bool isArchive;
        const char* location;
        std::int32_t type;
        const char* member;
    };
    const Case cases[] = {
        {"D:\\data\\set.zip:zip\\scans\\a.dat", true, "D:/data/set.zip", 1, "scans/a.dat"},
        {"/data/set.tar:tar/scans/a.dat", true, "/data/set.tar", 2, "scans/a.dat"},
        {"/data/set.zip:zip", true, "/data/set.zip", 1, ""},
        {"D:\\data\\set.zip", false, "", 0, ""},
        {"/data/set.zip:rar/a", false, "", 0, ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.isArchive, m_manager->IsArchivePath(c.path)) << c.path;
        CText location("previous");
        EXPECT_EQ(c.isArchive, m_manager->ExtractArchiveLocation(c.path, location)) << c.path;
        EXPECT_EQ(c.location, TextOf(location)) << c.path;
        CText member("previous");
        std::int32_t type = -1;
        EXPECT_EQ(c.isArchive, m_manager->ExtractArchiveTypeAndPath(c.path, type, member)) << c.path;
        EXPECT_EQ(c.type, type) << c.path;
        EXPECT_EQ(c.member, TextOf(member)) << c.path;
    }
}

TEST_F(Win32FileManagerTest, CreatesDirectoriesWithAndWithoutParents)
{
    CScratchFolder scratch;
    const std::string deep = scratch.Path() + "\\a\\b\\c\\";
    EXPECT_FALSE(m_manager->CreateDirectory(deep.c_str(), false));
    EXPECT_FALSE(PathExists(scratch / "a"));
    EXPECT_TRUE(m_manager->CreateDirectory(deep.c_str(), true));
    EXPECT_EQ(0, m_manager->GetPathStatus((scratch / "a/b/c").c_str()));
    EXPECT_TRUE(m_manager->CreateDirectory(deep.c_str(), false));

    EXPECT_FALSE(m_manager->CreateDirectory("", true));
    EXPECT_FALSE(m_manager->CreateDirectory(nullptr, true));
    {
        CScopedCurrentFolder here(scratch.Path());
        EXPECT_FALSE(m_manager->CreateDirectory("dir", true));
        // A drive letter names nothing: no folder called "C:" may appear.
        const Chain chain = ORVELLE_ERROR_CHAIN(m_manager->CreateDirectory("C:\\data", true));
        ASSERT_EQ(2u, chain.size());
        EXPECT_EQ("Attempted to create directory \"C:\\data\" with parent directory creation enabled",
                  chain[0]);
        EXPECT_EQ("SDK call to create directory \"C:\\data\" failed. Error: 2", chain[1]);
        EXPECT_FALSE(PathExists(scratch / "C:"));
    }
    // A file in the way is not a folder.
    WriteFileBytes(scratch / "plain", "x");
    EXPECT_FALSE(m_manager->CreateDirectory((scratch / "plain").c_str(), true));
    // A file in place of the parent: the system's refusal says why.
    for (const bool createParents : {false, true})
    {
        const std::string below = scratch / "plain/below";
        const Chain chain = ORVELLE_ERROR_CHAIN(m_manager->CreateDirectory(below.c_str(), createParents));
        ASSERT_EQ(2u, chain.size());
        EXPECT_EQ("SDK call to create directory \"" + below + "\" failed. Error: " + std::to_string(ENOTDIR),
                  chain[1]);
    }
    // A folder that exists in another case is the folder asked for.
    EXPECT_TRUE(m_manager->CreateDirectory((scratch / "A/B/new").c_str(), false));
    EXPECT_TRUE(PathExists(scratch / "a/b/new"));

    EXPECT_FALSE(m_manager->DeleteDirectory((scratch / "a/b").c_str()));
    EXPECT_TRUE(m_manager->DeleteDirectory((scratch / "a/b/new/").c_str()));
    EXPECT_FALSE(PathExists(scratch / "a/b/new"));
}

TEST_F(Win32FileManagerTest, CreatingInAFolderWithoutRightsRaisesTheSystemError)
{
    CScratchFolder scratch;
    std::filesystem::create_directory(scratch / "locked");
    ::chmod((scratch / "locked").c_str(), 0555);
    const int result = RunInChild(
        [&]
        {
            CRefPtr<CWin32FileManager> manager = new CWin32FileManager();
            const std::string path = scratch / "locked/new";
            const Chain chain = ORVELLE_ERROR_CHAIN(manager->CreateDirectory(path.c_str(), false));
            return chain.size() == 2 && chain[1] == "SDK call to create directory \"" + path +
                                                        "\" failed. Error: " + std::to_string(EACCES)
                       ? 0
                       : 1;
        },
        true);
    EXPECT_EQ(0, result);
}

TEST_F(Win32FileManagerTest, TellsFilesFromFoldersAndFindsThemByPattern)
{
    CScratchFolder scratch;
    std::filesystem::create_directory(scratch / "Sub");
    for (const char* name : {"b.ini", "A.INI", "c.txt", "noext"})
    {
        WriteFileBytes(scratch / name, "12345");
    }
    struct Case
    {
        std::string path;
        bool exists;
        std::int32_t status;
    };
    const Case cases[] = {
        {scratch / "missing", false, -1},
        {scratch / "Sub", true, 0},
        {scratch / "Sub/", true, 0},
        {scratch.Path() + "\\sub\\", true, 0},
        {scratch / "c.txt", true, 1},
        {scratch / "C.TXT", true, 1},
        {scratch / "*.ini", true, 1},
        {scratch / "*.bmp", false, -1},
        {scratch / "?.txt", true, 1},
        {"/", true, 0},
        {"C:", false, -1},
        {"", false, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.exists, m_manager->DoesFileExist(c.path.c_str())) << c.path;
        EXPECT_EQ(c.status, m_manager->GetPathStatus(c.path.c_str())) << c.path;
    }

    EXPECT_EQ((std::vector<std::string>{"A.INI", "b.ini"}),
              FindAll(*m_manager, m_manager->FindFirst((scratch.Path() + "\\*.ini").c_str())));
    EXPECT_EQ((std::vector<std::string>{".", "..", "A.INI", "Sub", "b.ini", "c.txt", "noext"}),
              FindAll(*m_manager, m_manager->FindFirst((scratch / "*.*").c_str())));
    EXPECT_FALSE(m_manager->FindFirst((scratch / "*.bmp").c_str()));
    EXPECT_FALSE(m_manager->FindFirst((scratch / "nowhere/*").c_str()));

    CRefPtr<IPlatformFileInfo> info =
        m_manager->FindFirstInDirectory((scratch.Path() + "/").c_str(), "c.*", true);
    ASSERT_TRUE(info);
    EXPECT_EQ(scratch / "c.txt", TextOf(info->GetFullPath()));
    EXPECT_EQ(5u, info->GetSize());
    EXPECT_FALSE(m_manager->FindNext(info.Get()));
    // Without its closing separator the directory is still the folder searched.
    info = m_manager->FindFirstInDirectory(scratch.Path().c_str(), "noext", false);
    ASSERT_TRUE(info);
    EXPECT_EQ("noext", TextOf(info->GetFullPath()));
    // A wildcard that leads into a sub-folder searches there, and the full path names it.
    WriteFileBytes(scratch / "Sub/d.ini", "123");
    info = m_manager->FindFirstInDirectory((scratch.Path() + "\\").c_str(), "sub\\*.ini", true);
    ASSERT_TRUE(info);
    EXPECT_EQ(scratch / "Sub/d.ini", TextOf(info->GetFullPath()));
    EXPECT_EQ(3u, info->GetSize());
    EXPECT_FALSE(m_manager->FindNext(info.Get()));
    EXPECT_FALSE(m_manager->FindFirstInDirectory(scratch.Path().c_str(), "Sub/", false));

    EXPECT_EQ((Chain{"Attempted to find the next file for a Win32 system",
                     "Invalid pointer address in VALIDATE_POINTER_VX_v2"}),
              ORVELLE_ERROR_CHAIN(m_manager->FindNext(nullptr)));
}

TEST_F(Win32FileManagerTest, CopiesMovesRenamesAndDeletesWithoutLosingFiles)
{
    CScratchFolder scratch;
    const std::string source = scratch / "source.txt";
    const std::string target = scratch / "target.txt";
    WriteFileBytes(source, "source");
    WriteFileBytes(target, "target");
    ::chmod(source.c_str(), 0600);
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, source.c_str(), old, 0);

    EXPECT_FALSE(m_manager->CopyFile(source.c_str(), target.c_str(), false));
    EXPECT_EQ("target", ReadFileBytes(target));
    EXPECT_TRUE(m_manager->CopyFile(source.c_str(), target.c_str(), true));
    EXPECT_EQ("source", ReadFileBytes(target));
    EXPECT_EQ(0600u, ModeOf(target));
    struct stat copied = {};
    ::stat(target.c_str(), &copied);
    EXPECT_EQ(1000000000, copied.st_mtim.tv_sec);
    EXPECT_FALSE(m_manager->CopyFile((scratch / "missing").c_str(), (scratch / "new").c_str(), true));
    EXPECT_FALSE(m_manager->CopyFile(source.c_str(), source.c_str(), true));
    EXPECT_EQ("source", ReadFileBytes(source));

    // Neither a move nor a rename replaces a file that is there.
    WriteFileBytes(target, "target");
    EXPECT_FALSE(m_manager->MoveFile(source.c_str(), target.c_str(), true));
    EXPECT_FALSE(m_manager->RenameFile(source.c_str(), target.c_str()));
    EXPECT_EQ("target", ReadFileBytes(target));
    EXPECT_TRUE(m_manager->RenameFile(source.c_str(), (scratch / "renamed.txt").c_str()));
    EXPECT_FALSE(PathExists(source));
    EXPECT_EQ("source", ReadFileBytes(scratch / "renamed.txt"));
    // Only the case of the name changes.
    EXPECT_TRUE(m_manager->RenameFile((scratch / "renamed.txt").c_str(), (scratch / "Renamed.TXT").c_str()));
    EXPECT_EQ((std::vector<std::string>{"Renamed.TXT", "target.txt"}), NamesIn(scratch.Path()));
    EXPECT_TRUE(
        m_manager->MoveFile((scratch / "Renamed.TXT").c_str(), (scratch / "moved.txt").c_str(), true));
    EXPECT_EQ("source", ReadFileBytes(scratch / "moved.txt"));

    EXPECT_TRUE(m_manager->DeleteFile((scratch / "MOVED.txt").c_str()));
    EXPECT_FALSE(m_manager->DeleteFile((scratch / "moved.txt").c_str()));
    EXPECT_FALSE(m_manager->DeleteFile(scratch.Path().c_str()));
    EXPECT_EQ(std::vector<std::string>{"target.txt"}, NamesIn(scratch.Path()));
}

TEST_F(Win32FileManagerTest, MovesAcrossFileSystems)
{
    CScratchFolder scratch;
    struct stat here = {};
    struct stat there = {};
    if (::stat(scratch.Path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev || ::access("/dev/shm", W_OK) != 0)
    {
        GTEST_SKIP() << "no second file system to move to";
    }
    const std::string source = scratch / "travel.txt";
    const std::string target = "/dev/shm/orvelle-files-move-" + std::to_string(::getpid()) + ".txt";
    WriteFileBytes(source, "payload");
    EXPECT_TRUE(m_manager->MoveFile(source.c_str(), target.c_str(), true));
    EXPECT_FALSE(PathExists(source));
    EXPECT_EQ("payload", ReadFileBytes(target));
    WriteFileBytes(source, "again");
    EXPECT_FALSE(m_manager->MoveFile(source.c_str(), target.c_str(), false));
    EXPECT_EQ("payload", ReadFileBytes(target));
    EXPECT_EQ("again", ReadFileBytes(source));
    ::unlink(target.c_str());
}

TEST_F(Win32FileManagerTest, WritableCheckNeverChangesPermissions)
{
    CScratchFolder scratch;
    const std::string open = scratch / "open/deeper";
    EXPECT_TRUE(m_manager->IsDirectoryWritable(open.c_str()));
    EXPECT_TRUE(NamesIn(open).empty());

    const std::string readOnly = scratch / "readonly";
    std::filesystem::create_directory(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    const int result = RunInChild(
        [&]
        {
            CRefPtr<CWin32FileManager> manager = new CWin32FileManager();
            return manager->IsDirectoryWritable(readOnly.c_str()) ? 1 : 0;
        },
        true);
    EXPECT_EQ(0, result);
    EXPECT_EQ(0555u, ModeOf(readOnly));
    EXPECT_TRUE(NamesIn(readOnly).empty());

    EXPECT_FALSE(m_manager->IsDirectoryWritable("/proc"));
    EXPECT_FALSE(m_manager->IsDirectoryWritable(""));
    WriteFileBytes(scratch / "file", "x");
    EXPECT_FALSE(m_manager->IsDirectoryWritable((scratch / "file").c_str()));
}

TEST_F(Win32FileManagerTest, OpensFilesAndWrapsTheirFailures)
{
    CScratchFolder scratch;
    const std::string path = scratch / "opened.txt";
    CRefPtr<IPlatformFile> file = m_manager->OpenFile(path.c_str(), 3, 3);
    ASSERT_TRUE(file);
    EXPECT_EQ(1, file->GetRefCount());
    file->WriteString("line\n");
    file->Close();
    EXPECT_EQ("line\r\n", ReadFileBytes(path));

    const std::string missing = scratch / "missing.txt";
    EXPECT_EQ(
        (Chain{"Tried to open a file named \"" + missing + "\" in method CWin32FileManager::OpenFile()",
               "Tried to open file \"" + missing + "\" in method OpenFile()", "File or path not found."}),
        ORVELLE_ERROR_CHAIN(m_manager->OpenFile(missing.c_str(), 1, 3)));
}

TEST_F(Win32FileManagerTest, FindsTheRunningProgram)
{
    CText folder;
    CText name;
    ASSERT_TRUE(m_manager->GetExecutablePath(folder, name));
    EXPECT_EQ("Win32FileManagerTest", TextOf(name));
    EXPECT_EQ(std::filesystem::canonical("/proc/self/exe").parent_path().string(), TextOf(folder));
}

TEST_F(Win32FileManagerTest, HandsDownloadsToTheRegisteredDownloader)
{
    EXPECT_EQ((Chain{"Tried to download file from \"http://host/a\" to \"/tmp/a\" in method "
                     "CWin32FileManager::DownloadFile()",
                     "Invalid pointer address in VALIDATE_POINTER_VX_v2"}),
              ORVELLE_ERROR_CHAIN(m_manager->DownloadFile("http://host/a", "/tmp/a")));

    CRefPtr<CCountingDownloader> first = new CCountingDownloader(7);
    CRefPtr<CCountingDownloader> second = new CCountingDownloader(9);
    CRefPtr<CCountingDownloader> other = new CCountingDownloader(3);
    m_manager->RegisterFileDownloader(first.Get(), 1);
    m_manager->RegisterFileDownloader(other.Get(), 2);
    EXPECT_EQ(7, m_manager->DownloadFile("http://host/a", "/tmp/a"));
    EXPECT_EQ("http://host/a -> /tmp/a", first->m_last);
    m_manager->RegisterFileDownloader(second.Get(), 1);
    EXPECT_EQ(1, first->GetRefCount());
    EXPECT_EQ(9, m_manager->DownloadFile("http://host/b", "/tmp/b"));
    EXPECT_EQ(1, first->m_calls.load());
    EXPECT_EQ(0, other->m_calls.load());

    EXPECT_EQ((Chain{"Tried to register a new type of file downloaderin method "
                     "CWin32FileManager::RegisterFileDownloader()",
                     "Invalid pointer address in VALIDATE_POINTER_VX_v2"}),
              ORVELLE_ERROR_CHAIN(m_manager->RegisterFileDownloader(nullptr, 1)));
}
