#include "compat/registry/RegistryHive.h"

#include <gtest/gtest.h>

namespace
{
CRegistryHive ParseOrFail(std::string_view text)
{
    CRegistryHive hive;
    EXPECT_EQ(ERegistryResult::Success, CRegistryHive::Parse(text, hive)) << text;
    return hive;
}
} // namespace

TEST(RegistryHiveTest, WritesTheDocumentedTextForm)
{
    CRegistryHive hive;
    CRegistryHive::CKey& general = hive.FindOrCreate({"Software", "Varnholt", "Orvelle", "General"});
    general.SetValue("", CRegistryValue::String("default"));
    general.SetValue("FwPath", CRegistryValue::String("C:\\Program Files\\\"fw\"\n"));
    general.SetValue("Count", CRegistryValue::DWord(1024));
    hive.FindOrCreate({"Empty"});

    EXPECT_EQ("Orvelle Registry 1\n"
              "[Empty]\n"
              "[Software]\n"
              "[Software\\Varnholt]\n"
              "[Software\\Varnholt\\Orvelle]\n"
              "[Software\\Varnholt\\Orvelle\\General]\n"
              "@=\"default\"\n"
              "\"FwPath\"=\"C:\\\\Program Files\\\\\\\"fw\\\"\\n\"\n"
              "\"Count\"=dword:00000400\n",
              hive.Serialize());
}

TEST(RegistryHiveTest, RoundTripKeepsNamesTypesOrderAndOddCharacters)
{
    CRegistryHive hive;
    CRegistryHive::CKey& key = hive.FindOrCreate({"MixedCase", "Sub Key [1]"});
    key.SetValue("z last-set-first", CRegistryValue::String("tab\there, cr\r, bell\x07, del\x7F"));
    key.SetValue("Unicode", CRegistryValue::String("Gr\xC3\xBC\xC3\x9F"
                                                   "e"));
    key.SetValue("=\"odd\" name\\", CRegistryValue::DWord(0xFFFFFFFFu));
    key.SetValue("", CRegistryValue::String(""));
    hive.Root().SetValue("root value", CRegistryValue::DWord(7));

    std::string text = hive.Serialize();
    CRegistryHive copy = ParseOrFail(text);
    EXPECT_EQ(text, copy.Serialize());

    const CRegistryHive::CKey* read = copy.Find({"mixedcase", "SUB KEY [1]"});
    ASSERT_NE(nullptr, read);
    EXPECT_EQ("Sub Key [1]", read->Name());
    ASSERT_EQ(4u, read->Values().size());
    EXPECT_EQ("z last-set-first", read->Values()[0].name);
    EXPECT_EQ("tab\there, cr\r, bell\x07, del\x7F", read->Values()[0].value.Text());
    EXPECT_EQ(0xFFFFFFFFu, read->FindValue("=\"ODD\" NAME\\")->value.Number());
    EXPECT_EQ(ERegistryType::String, read->FindValue("")->value.Type());
    EXPECT_EQ(7u, copy.Root().FindValue("ROOT VALUE")->value.Number());
}

TEST(RegistryHiveTest, SettingAValueAgainKeepsItsPlaceAndFirstSpelling)
{
    CRegistryHive::CKey key;
    key.SetValue("Alpha", CRegistryValue::DWord(1));
    key.SetValue("beta", CRegistryValue::DWord(2));
    key.SetValue("ALPHA", CRegistryValue::String("again"));
    ASSERT_EQ(2u, key.Values().size());
    EXPECT_EQ("Alpha", key.Values()[0].name);
    EXPECT_EQ("again", key.Values()[0].value.Text());
}

TEST(RegistryHiveTest, AcceptsCrLfCommentsAndBlankLines)
{
    CRegistryHive hive =
        ParseOrFail("; written by hand\r\nOrvelle Registry 1\r\n\r\n[A\\\\B]\r\n\"x\"=dword:0000000A\r\n");
    const CRegistryHive::CKey* key = hive.Find({"a", "b"});
    ASSERT_NE(nullptr, key);
    EXPECT_EQ(10u, key->FindValue("X")->value.Number());
}

TEST(RegistryHiveTest, RefusesDamagedTextNamingTheLine)
{
    const struct
    {
        const char* text;
        std::size_t line;
    } damaged[] = {
        {"[Key]\n\"x\"=\"no header\"\n", 1},
        {"Orvelle Registry 2\n", 1},
        {"; only a comment\n\n", 0},
        {"Orvelle Registry 1\n\"x\"=\"value before any key\"\n", 2},
        {"Orvelle Registry 1\n[Key]\n\"x\"=\"unterminated\n", 3},
        {"Orvelle Registry 1\n[Key]\n\"x\"=\"bad escape \\q\"\n", 3},
        {"Orvelle Registry 1\n[Key]\n\"x\"=\"short hex \\x4\"\n", 3},
        {"Orvelle Registry 1\n[Key]\n\"x\"=dword:0000000\n", 3},
        {"Orvelle Registry 1\n[Key]\n\"x\"=dword:0000000g\n", 3},
        {"Orvelle Registry 1\n[Key]\n\"x\"=\"value\" trailing\n", 3},
        {"Orvelle Registry 1\n[Key]\n\"x\"=\"embedded \\x00 nul\"\n", 3},
        {"Orvelle Registry 1\r\n[Key]\r\n\r\nx=\"unquoted name\"\r\n", 4},
        {"Orvelle Registry 1\n[Key\n", 2},
        {"Orvelle Registry 1\n[\\]\n", 2},
        {"Orvelle Registry 1\n[Key]\n\"x\"=hex:00\n", 3},
    };
    for (const auto& c : damaged)
    {
        CRegistryHive hive;
        hive.FindOrCreate({"Kept"});
        CRegistryHive::SParseProblem problem;
        EXPECT_EQ(ERegistryResult::BadDatabase, CRegistryHive::Parse(c.text, hive, problem)) << c.text;
        EXPECT_EQ(c.line, problem.line) << c.text;
        EXPECT_FALSE(problem.what.empty()) << c.text;
        EXPECT_NE(nullptr, hive.Find({"Kept"})) << "a failed parse must leave the hive as it was";
    }
}

TEST(RegistryHiveTest, SplitsPathsAndChecksNames)
{
    std::vector<std::string> names;
    ASSERT_EQ(ERegistryResult::Success, CRegistryHive::SplitPath("\\Software\\\\Varnholt\\", names));
    EXPECT_EQ((std::vector<std::string>{"Software", "Varnholt"}), names);

    EXPECT_EQ(ERegistryResult::Success, CRegistryHive::SplitPath(std::string(255, 'k'), names));
    EXPECT_EQ(ERegistryResult::InvalidParameter, CRegistryHive::SplitPath(std::string(256, 'k'), names));
    EXPECT_EQ(ERegistryResult::InvalidParameter, CRegistryHive::SplitPath("a\\line\nbreak", names));
}
