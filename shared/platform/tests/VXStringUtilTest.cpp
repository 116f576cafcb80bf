#include "shared/platform/VXStringUtil.h"

#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> Entries(const CRefPtr<CStringVector>& vector)
{
    std::vector<std::string> entries;
    for (std::int32_t i = 0; vector && i < vector->GetCount(); ++i)
    {
        entries.emplace_back(vector->Get(i));
    }
    return entries;
}

std::string TextOf(const CText& text)
{
    return text.GetText() ? text.GetText() : "";
}

// scratch: a.jpg, b.JPEG, c.png, noext, .hidden.jpg, Sub/d.jpg, Sub/e.txt, Sub/Deeper/f.jpg,
// and a link back to the scratch folder that a recursive listing must not follow.
class VXStringUtilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"a.jpg", "b.JPEG", "c.png", "noext", ".hidden.jpg"})
        {
            WriteFileBytes(m_scratch / name, "x");
        }
        std::filesystem::create_directories(m_scratch / "Sub/Deeper");
        WriteFileBytes(m_scratch / "Sub/d.jpg", "x");
        WriteFileBytes(m_scratch / "Sub/e.txt", "x");
        WriteFileBytes(m_scratch / "Sub/Deeper/f.jpg", "x");
        std::filesystem::create_directory_symlink(m_scratch.Path(), m_scratch / "Sub/loop");
    }

    CScratchFolder m_scratch;
};
} // namespace

TEST_F(VXStringUtilTest, ListsFilesByExtension)
{
    const std::string folder = m_scratch.Path();
    struct Case
    {
        const char* filter;
        bool prefixMatch;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {nullptr, false, {"a.jpg", "b.JPEG", "c.png", "noext"}},
        {"jp", true, {"a.jpg", "b.JPEG"}},
        {"jp", false, {}},
        {"JPG", false, {"a.jpg"}},
        {"jpeg", false, {"b.JPEG"}},
        {"", false, {"noext"}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.names, Entries(GetAllFiles(folder.c_str(), false, true, false, c.filter, c.prefixMatch)))
            << (c.filter ? c.filter : "(none)");
    }
}

TEST_F(VXStringUtilTest, ListsFilesInEachForm)
{
    const std::string folder = m_scratch.Path();
    EXPECT_EQ((std::vector<std::string>{folder + "/a.jpg"}),
              Entries(GetAllFiles(folder.c_str(), true, true, false, "jpg", false)));
    EXPECT_EQ((std::vector<std::string>{folder + "/a"}),
              Entries(GetAllFiles(folder.c_str(), true, false, false, "jpg", false)));
    EXPECT_EQ((std::vector<std::string>{"a"}),
              Entries(GetAllFiles(folder.c_str(), false, false, false, "jpg", false)));
    // A folder given with a closing separator, or in another case, is the same folder.
    EXPECT_EQ((std::vector<std::string>{folder + "/Sub/d.jpg"}),
              Entries(GetAllFiles((folder + "\\SUB\\").c_str(), true, true, false, "jpg", false)));
    EXPECT_EQ((std::vector<std::string>{folder + "/Sub/d"}),
              Entries(GetAllFiles((folder + "/Sub/").c_str(), true, false, false, "jpg", false)));
}

TEST_F(VXStringUtilTest, ListsSubFoldersInPlaceWhenRecursing)
{
    const std::string folder = m_scratch.Path();
    EXPECT_EQ((std::vector<std::string>{"f.jpg", "d.jpg", "a.jpg"}),
              Entries(GetAllFiles(folder.c_str(), false, true, true, "jpg", false)));
    EXPECT_EQ((std::vector<std::string>{folder + "/Sub/Deeper/f.jpg", folder + "/Sub/d.jpg"}),
              Entries(GetAllFiles((folder + "/Sub").c_str(), true, true, true, "jpg", false)));
}

TEST_F(VXStringUtilTest, MissingFoldersGiveEmptyOrNoLists)
{
    EXPECT_FALSE(GetAllFiles(nullptr, true, true, false, nullptr, false));
    EXPECT_FALSE(GetAllFiles("", true, true, false, nullptr, false));
    CRefPtr<CStringVector> none =
        GetAllFiles((m_scratch / "missing").c_str(), true, true, true, nullptr, false);
    ASSERT_TRUE(none);
    EXPECT_EQ(0, none->GetCount());
    EXPECT_EQ(0, GetAllFiles("C:\\Windows", true, true, false, nullptr, false)->GetCount());
}

TEST_F(VXStringUtilTest, ListsSubFolders)
{
    EXPECT_EQ((std::vector<std::string>{"Sub"}), Entries(GetSubDirectories(m_scratch.Path().c_str())));
    EXPECT_EQ((std::vector<std::string>{"Deeper", "loop"}),
              Entries(GetSubDirectories((m_scratch / "sub").c_str())));
    EXPECT_TRUE(Entries(GetSubDirectories((m_scratch / "Sub/Deeper").c_str())).empty());
    EXPECT_TRUE(Entries(GetSubDirectories((m_scratch / "missing").c_str())).empty());
    EXPECT_FALSE(GetSubDirectories(nullptr));
}

TEST(VXStringUtilPathsTest, SplitsPaths)
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    };
    const Case cases[] = {
        {"C:\\scans\\part_Raising.dat", "C:/scans", "part_Raising", "dat"},
        {"/home/u/model.tar.gz", "/home/u", "model.tar", "gz"},
        {"README", "", "README", ""},
        {"scan.v2/part", "scan.v2", "part", ""},
        {"/top.txt", "/", "top", "txt"},
        {".profile", "", "", "profile"},
        {nullptr, "", "", ""},
    };
    for (const Case& c : cases)
    {
        CText folder("x");
        CText name("x");
        CText extension("x");
        SplitPath(c.path, &folder, &name, &extension);
        EXPECT_EQ(c.folder, TextOf(folder)) << (c.path ? c.path : "(null)");
        EXPECT_EQ(c.name, TextOf(name)) << (c.path ? c.path : "(null)");
        EXPECT_EQ(c.extension, TextOf(extension)) << (c.path ? c.path : "(null)");
    }
    CText nameOnly;
    SplitPath("a/b.c", nullptr, &nameOnly, nullptr);
    EXPECT_EQ("b", TextOf(nameOnly));
}

TEST(VXStringUtilPathsTest, GivesTheBaseOfRawScanFiles)
{
    struct Case
    {
        const char* path;
        const char* base;
    };
    const Case cases[] = {
        {"C:\\scans\\part_Raising.dat", "C:/scans/part"},
        {"/scans/part_Falling.dat", "/scans/part"},
        {"/scans/part.dat", "/scans/part"},
        {"/scans/_Raising.dat", "/scans/_Raising"},
        {"/part_Raising.dat", "/part"},
        {"part_Falling.dat", "part"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.base, TextOf(GetDATFileBaseName(c.path))) << c.path;
    }
    EXPECT_EQ("", TextOf(GetDATFileBaseName(nullptr)));
}

TEST(VXStringUtilPathsTest, CreatesEveryFolderOfAPath)
{
    CScratchFolder scratch;
    EXPECT_TRUE(CreateDirectoryTree((scratch.Path() + "\\a\\b\\c\\").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "a/b/c"));
    EXPECT_TRUE(CreateDirectoryTree((scratch / "A/B/d").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "a/b/d"));
    EXPECT_FALSE(CreateDirectoryTree("Logs"));
    EXPECT_FALSE(CreateDirectoryTree(""));
    EXPECT_FALSE(CreateDirectoryTree(nullptr));

    WriteFileBytes(scratch / "file", "x");
    EXPECT_FALSE(CreateDirectoryTree((scratch / "file/below").c_str()));

    // A network share is taken as it is; here "//tmp/x" is the folder "/tmp/x".
    const std::string share = "/" + scratch.Path();
    EXPECT_TRUE(CreateDirectoryTree((share + "/net/deeper").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "net/deeper"));

    CScopedCurrentFolder here(scratch.Path());
    EXPECT_TRUE(CreateDirectoryTree("rel\\one"));
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "rel/one"));
    EXPECT_FALSE(CreateDirectoryTree("C:\\data\\new"));
    EXPECT_FALSE(PathExists(scratch / "C:"));
}

TEST(VXStringUtilPathsTest, NetworkShareAloneNeedsNoFolder)
{
    EXPECT_TRUE(CreateDirectoryTree("\\\\server\\share"));
    EXPECT_TRUE(CreateDirectoryTree("//server/share/"));
}
