#include "components/vxmodel/ImportNames.h"

#include "compat/com/Bstr.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

TEST(ImportNamesTest, PathParts)
{
    struct SCase
    {
        std::u16string path;
        bool stripFolder, stripExtension, folderOnly;
        std::u16string part;
    };
    const SCase cases[] = {
        {u"C:\\m\\a.scn", false, false, true, u"C:\\m\\"},
        {u"/home/u/m/a.scn", false, false, true, u"/home/u/m/"},
        {u"a.scn", false, false, true, u"a.scn"},
        {u"C:\\m\\Scan001.jpg", true, true, false, u"Scan001"},
        {u"/m/x.y/Scan001.tar.jpg", true, true, false, u"Scan001.tar"},
        {u"/m/x.y/Scan001", true, true, false, u"Scan001"},
        {u"Scan001.jpg", true, true, false, u"Scan001"},
        {u"Scan001", true, true, false, u"Scan001"},
        {u"", true, true, false, u""},
        {u"/m/a.scn", true, false, false, u"a.scn"},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(c.part, GetPathPart(c.path, c.stripFolder, c.stripExtension, c.folderOnly))
            << Utf16ToUtf8(c.path);
    }
}

TEST(ImportNamesTest, FamilyKeysCountFromOneAndFitTheFilesNames)
{
    struct SCase
    {
        std::u16string name;
        int counter;
        std::u16string key;
    };
    const SCase cases[] = {
        {u"F1", 1, u"F1_I001"},
        {u"F2", 2, u"F2_I002"},
        {u"F1", 999, u"F1_I999"},
        {u"F1", 1000, u"F1_I1000"},
        {u"F1_I001", 1, u"F1_I001_I001"},
        {u"FAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 1,
         u"FAAAAAAAAAAAAAAAAAAAAAAAAA_I001"},
        {u"FAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 12345,
         u"FAAAAAAAAAAAAAAAAAAAAAAA_I12345"},
    };
    for (const SCase& c : cases)
    {
        const std::u16string key = ImportFamilyKey(c.name, c.counter);
        EXPECT_EQ(c.key, key) << c.counter;
        EXPECT_LE(key.size(), 31u);
    }
}

TEST(ImportNamesTest, TextureNames)
{
    EXPECT_EQ(u"Scan001_i1.jpg", ImportTextureName(u"Scan001", 1, u".jpg"));
    EXPECT_EQ(u"Scan001_i99.raw", ImportTextureName(u"Scan001", 99, u".raw"));
}

class TextureCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("texture-copy-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "from");
        fs::create_directories(m_folder / "to");
        Write(m_folder / "from" / "Scan001.jpg", std::string(100000, 'j'));
    }
    void TearDown() override { fs::remove_all(m_folder); }

    static void Write(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::u16string Copy()
    {
        return CopyImportedTexture((m_folder / "from" / "Scan001.jpg").string(),
                                   Utf8ToUtf16((m_folder / "to").string() + "/"), u"Scan001", u".jpg");
    }
    std::size_t Entries() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_folder / "to"), {}));
    }

    fs::path m_folder;
};

TEST_F(TextureCopyTest, TakesTheFirstFreeNameAndNeverReplacesAFile)
{
    EXPECT_EQ(u"Scan001_i1.jpg", Copy());
    Write(m_folder / "to" / "Scan001_i2.jpg", "someone else's");
    EXPECT_EQ(u"Scan001_i3.jpg", Copy());
    EXPECT_EQ(std::string(100000, 'j'), Read(m_folder / "to" / "Scan001_i3.jpg"));
    EXPECT_EQ("someone else's", Read(m_folder / "to" / "Scan001_i2.jpg"));
}

TEST_F(TextureCopyTest, GivesUpWhenEveryNameIsTakenOrTheSourceIsMissing)
{
    for (int n = 1; n <= kImportTextureCopies; ++n)
    {
        Write(m_folder / "to" / Utf16ToUtf8(ImportTextureName(u"Scan001", n, u".jpg")), "taken");
    }
    EXPECT_EQ(u"", Copy());
    EXPECT_EQ(static_cast<std::size_t>(kImportTextureCopies), Entries());
    fs::remove_all(m_folder / "from");
    EXPECT_EQ(u"", CopyImportedTexture((m_folder / "from" / "Scan001.jpg").string(),
                                       Utf8ToUtf16((m_folder / "to").string() + "/"), u"Scan001", u".jpg"));
}

TEST_F(TextureCopyTest, AFullDiskLeavesNoPartCopy)
{
    EXPECT_EQ(0, RunWithFileSizeLimit(50000, [&] { return Copy().empty() ? 0 : 1; }));
    EXPECT_EQ(0u, Entries());
}

} // namespace
