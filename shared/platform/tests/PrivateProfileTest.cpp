#include "shared/platform/PrivateProfile.h"

#include "shared/platform/tests/ScratchEnvironment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
class PrivateProfileTest : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return m_environment.Folder() + "/" + name; }

    std::vector<std::string> FilesIn(const std::string& folder) const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
        {
            files.push_back(entry.path().filename().string());
        }
        return files;
    }

    CScratchEnvironment m_environment;
};
} // namespace

TEST_F(PrivateProfileTest, WritesSectionsAndKeysWithCrLfLines)
{
    const std::string file = Path("a.ini");
    EXPECT_TRUE(CPrivateProfile::WriteString("General", "A", "1", file.c_str()));
    EXPECT_TRUE(CPrivateProfile::WriteString("Other", "C", "3", file.c_str()));
    EXPECT_TRUE(CPrivateProfile::WriteString("general", "B", "2", file.c_str()));
    EXPECT_TRUE(CPrivateProfile::WriteString("GENERAL", "a", "one", file.c_str()));
    EXPECT_EQ("[General]\r\na=one\r\nB=2\r\n[Other]\r\nC=3\r\n", CScratchEnvironment::ReadFile(file));

    EXPECT_EQ("one", CPrivateProfile::GetString("general", "A", "", file.c_str()));
    EXPECT_EQ("3", CPrivateProfile::GetString("Other", "c", "", file.c_str()));
    EXPECT_EQ("dflt", CPrivateProfile::GetString("Other", "Missing", "dflt", file.c_str()));
    EXPECT_EQ("dflt", CPrivateProfile::GetString("Missing", "C", "dflt", file.c_str()));
    EXPECT_EQ("dflt", CPrivateProfile::GetString("Other", "C", "dflt", Path("none.ini").c_str()));
    EXPECT_EQ("", CPrivateProfile::GetString("Other", "C", nullptr, Path("none.ini").c_str()));
    EXPECT_EQ("", CPrivateProfile::GetString(nullptr, "C", nullptr, file.c_str()));

    // New files are their owner's alone; a file's own mode survives rewriting.
    struct stat info
    {
    };
    ASSERT_EQ(0, stat(file.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
    ASSERT_EQ(0, chmod(file.c_str(), 0640));
    EXPECT_TRUE(CPrivateProfile::WriteString("Other", "C", "4", file.c_str()));
    ASSERT_EQ(0, stat(file.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 0777);
    EXPECT_EQ(std::vector<std::string>{"a.ini"}, FilesIn(m_environment.Folder()));
}

TEST_F(PrivateProfileTest, ReadsFilesWrittenByHand)
{
    const std::string file = m_environment.WriteFile("hand.ini", "\xEF\xBB\xBF[First]\n"
                                                                 "; a comment = not a key\n"
                                                                 "  Key  =  spaced value  \n"
                                                                 "Quoted=\"  kept blanks  \"\r\n"
                                                                 "Single='x'\n"
                                                                 "Half=\"x\n"
                                                                 "Equals=a=b\n"
                                                                 "no equals sign\n"
                                                                 "\n"
                                                                 "[ Second ]\n"
                                                                 "Key=second\n"
                                                                 "[First]\n"
                                                                 "Late=ignored, the first section counts\n");
    struct SCase
    {
        const char* section;
        const char* key;
        const char* value;
    };
    const SCase cases[] = {
        {"First", "key", "spaced value"}, {"First", "Quoted", "  kept blanks  "},
        {"First", "Single", "x"},         {"First", "Half", "\"x"},
        {"First", "Equals", "a=b"},       {"second", "KEY", "second"},
        {"First", "; a comment", "?"},    {"First", "Late", "?"},
        {"First", "no equals sign", "?"},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(c.value, CPrivateProfile::GetString(c.section, c.key, "?", file.c_str())) << c.key;
    }

    // Changing one key leaves the rest of the file as it was.
    EXPECT_TRUE(CPrivateProfile::WriteString("Second", "New", "n", file.c_str()));
    EXPECT_TRUE(CPrivateProfile::WriteString("First", "Key", "k", file.c_str()));
    const std::string content = CScratchEnvironment::ReadFile(file);
    EXPECT_EQ(
        0u, content.find(
                "\xEF\xBB\xBF[First]\r\n; a comment = not a key\r\nKey=k\r\nQuoted=\"  kept blanks  \"\r\n"));
    EXPECT_NE(std::string::npos, content.find("[ Second ]\r\nKey=second\r\nNew=n\r\n[First]\r\n"));
}

TEST_F(PrivateProfileTest, DeletesKeysAndSections)
{
    const std::string file =
        m_environment.WriteFile("d.ini", "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n; note\r\n[C]\r\nw=4\r\n");
    EXPECT_TRUE(CPrivateProfile::WriteString("A", "X", nullptr, file.c_str()));
    EXPECT_TRUE(CPrivateProfile::WriteString("b", nullptr, nullptr, file.c_str()));
    EXPECT_EQ("[A]\r\ny=2\r\n\r\n[C]\r\nw=4\r\n", CScratchEnvironment::ReadFile(file));
    // Adding to a section goes ahead of the blank line that parts it from the next.
    EXPECT_TRUE(CPrivateProfile::WriteString("A", "v", "5", file.c_str()));
    EXPECT_EQ("[A]\r\ny=2\r\nv=5\r\n\r\n[C]\r\nw=4\r\n", CScratchEnvironment::ReadFile(file));

    // Deleting what is not there succeeds and leaves the file alone.
    EXPECT_TRUE(CPrivateProfile::WriteString("A", "missing", nullptr, file.c_str()));
    EXPECT_TRUE(CPrivateProfile::WriteString("Missing", nullptr, nullptr, file.c_str()));
    EXPECT_TRUE(CPrivateProfile::WriteString("Missing", "k", nullptr, Path("none.ini").c_str()));
    EXPECT_FALSE(std::filesystem::exists(Path("none.ini")));
}

TEST_F(PrivateProfileTest, CutsLongValuesAtACharacterBoundary)
{
    const std::string file = Path("long.ini");
    ASSERT_TRUE(CPrivateProfile::WriteString("S", "Ascii", std::string(5000, 'a').c_str(), file.c_str()));
    EXPECT_EQ(std::string(4095, 'a'), CPrivateProfile::GetString("S", "Ascii", "", file.c_str()));

    // 4094 ASCII bytes and then a two-byte character that would straddle the limit.
    const std::string utf8 = std::string(4094, 'b') + "\xC3\xA9" + "tail";
    ASSERT_TRUE(CPrivateProfile::WriteString("S", "Utf8", utf8.c_str(), file.c_str()));
    EXPECT_EQ(std::string(4094, 'b'), CPrivateProfile::GetString("S", "Utf8", "", file.c_str()));
    EXPECT_EQ(std::string(4095, 'd'),
              CPrivateProfile::GetString("S", "Missing", std::string(4200, 'd').c_str(), file.c_str()));
}

TEST_F(PrivateProfileTest, RefusesWhatWouldBreakTheFilesLines)
{
    const std::string file = Path("safe.ini");
    ASSERT_TRUE(CPrivateProfile::WriteString("S", "K", "v", file.c_str()));
    const std::string before = CScratchEnvironment::ReadFile(file);
    struct SCase
    {
        const char* section;
        const char* key;
        const char* value;
    };
    const SCase cases[] = {
        {"S", "K", "line\r\nInjected=1"},
        {"S", "K", "two\nlines"},
        {"S]x", "K", "v"},
        {"S\n", "K", "v"},
        {"S", "K=x", "v"},
        {"S", "", "v"},
        {"S", "   ", "v"},
        {"S", "[K", "v"},
        {"S", ";K", "v"},
        {"S", "K\n", nullptr},
        {nullptr, "K", "v"},
    };
    for (const SCase& c : cases)
    {
        EXPECT_FALSE(CPrivateProfile::WriteString(c.section, c.key, c.value, file.c_str()))
            << (c.key ? c.key : "(null)");
    }
    EXPECT_EQ(before, CScratchEnvironment::ReadFile(file));
    EXPECT_FALSE(CPrivateProfile::WriteString("S", "K", "v", nullptr));
    EXPECT_FALSE(CPrivateProfile::WriteString("S", "K", "v", ""));
}

TEST_F(PrivateProfileTest, FindsFilesByTheirNames)
{
    const std::string settings = m_environment.Folder() + "/config/Varnholt/Orvelle";
    EXPECT_EQ(settings + "/orvelle.ini", CPrivateProfile::ResolvePath("orvelle.ini"));
    EXPECT_EQ(settings + "/sub/x.ini", CPrivateProfile::ResolvePath("sub\\x.ini"));
    EXPECT_EQ("/etc/x.ini", CPrivateProfile::ResolvePath("\\etc\\x.ini"));
    EXPECT_EQ("./x.ini", CPrivateProfile::ResolvePath(".\\x.ini"));
    EXPECT_EQ("../x.ini", CPrivateProfile::ResolvePath("../x.ini"));
    EXPECT_EQ("", CPrivateProfile::ResolvePath(nullptr));

    // The settings folder is made on the first write; other folders must exist.
    EXPECT_TRUE(CPrivateProfile::WriteString("S", "K", "v", "orvelle.ini"));
    EXPECT_EQ("v", CPrivateProfile::GetString("S", "K", "", (settings + "/orvelle.ini").c_str()));
    struct stat info
    {
    };
    ASSERT_EQ(0, stat(settings.c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);
    EXPECT_FALSE(CPrivateProfile::WriteString("S", "K", "v", Path("missing/x.ini").c_str()));
}

TEST_F(PrivateProfileTest, WritersAtOnceLoseNoChange)
{
    const std::string file = Path("shared.ini");
    constexpr int kThreads = 4;
    constexpr int kKeys = 25;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int k = 0; k < kKeys; ++k)
                {
                    const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
                    if (!CPrivateProfile::WriteString(t % 2 ? "Odd" : "Even", key.c_str(),
                                                      std::to_string(k).c_str(), file.c_str()))
                    {
                        ++failures[static_cast<std::size_t>(t)];
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ(0, failures[static_cast<std::size_t>(t)]);
        for (int k = 0; k < kKeys; ++k)
        {
            const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
            EXPECT_EQ(std::to_string(k),
                      CPrivateProfile::GetString(t % 2 ? "Odd" : "Even", key.c_str(), "", file.c_str()));
        }
    }
    EXPECT_EQ(std::vector<std::string>{"shared.ini"}, FilesIn(m_environment.Folder()));
}
