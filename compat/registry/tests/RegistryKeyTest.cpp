#include "compat/registry/RegistryKey.h"

#include "compat/registry/RegistryStore.h"
#include "compat/registry/tests/ScratchRegistry.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace
{
class RegistryKeyTest : public ::testing::Test
{
protected:
    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static mode_t ModeOf(const std::string& path)
    {
        struct stat st
        {
        };
        EXPECT_EQ(0, stat(path.c_str(), &st)) << path;
        return st.st_mode & 07777;
    }

    std::vector<std::string> ValueNames(const CRegistryKey& key)
    {
        std::vector<std::string> names;
        std::string name;
        CRegistryValue value;
        for (std::uint32_t i = 0; key.EnumValue(i, name, value) == ERegistryResult::Success; ++i)
        {
            names.push_back(name);
        }
        return names;
    }

    CScratchRegistry m_scratch;
};
} // namespace

TEST_F(RegistryKeyTest, StoresStringsAndNumbersUnderCaseInsensitiveNames)
{
    CRegistryKey general;
    ASSERT_EQ(
        ERegistryResult::Success,
        CRegistryKey::Create(ERegistryHive::CurrentUser, "Software\\Varnholt\\Orvelle\\General", general));
    EXPECT_EQ(ERegistryResult::Success, general.SetString("FwPath", "/opt/orvelle/firmware"));
    EXPECT_EQ(ERegistryResult::Success, general.SetDWord("Count", 1024));

    CRegistryKey reader;
    ASSERT_EQ(
        ERegistryResult::Success,
        CRegistryKey::Open(ERegistryHive::CurrentUser, "software\\VARNHOLT\\orvelle\\general", true, reader));
    EXPECT_EQ("Software\\Varnholt\\Orvelle\\General", reader.Path());

    std::string text;
    std::uint32_t number = 0;
    EXPECT_EQ(ERegistryResult::Success, reader.GetString("FWPATH", text));
    EXPECT_EQ("/opt/orvelle/firmware", text);
    EXPECT_EQ(ERegistryResult::Success, reader.GetDWord("count", number));
    EXPECT_EQ(1024u, number);

    EXPECT_EQ(ERegistryResult::UnsupportedType, reader.GetDWord("FwPath", number));
    EXPECT_EQ(ERegistryResult::UnsupportedType, reader.GetString("Count", text));
    EXPECT_EQ(ERegistryResult::FileNotFound, reader.GetString("Missing", text));
    EXPECT_EQ("/opt/orvelle/firmware", text) << "a failed read leaves the output as it was";
}

TEST_F(RegistryKeyTest, OpenNeitherCreatesNorWritesThroughAReadOnlyKey)
{
    CRegistryKey key;
    EXPECT_EQ(ERegistryResult::FileNotFound,
              CRegistryKey::Open(ERegistryHive::CurrentUser, "Software", false, key));
    EXPECT_EQ(ERegistryResult::FileNotFound,
              CRegistryKey::Open(ERegistryHive::CurrentUser, "Software", true, key));

    CRegistryKey created;
    ASSERT_EQ(ERegistryResult::Success,
              CRegistryKey::Create(ERegistryHive::CurrentUser, "Software", created));
    ASSERT_EQ(ERegistryResult::Success, created.SetString("Kept", "yes"));

    CRegistryKey readOnly;
    ASSERT_EQ(ERegistryResult::Success,
              CRegistryKey::Open(ERegistryHive::CurrentUser, "Software", true, readOnly));
    EXPECT_TRUE(readOnly.IsReadOnly());
    EXPECT_EQ(ERegistryResult::AccessDenied, readOnly.SetString("New", "no"));
    EXPECT_EQ(ERegistryResult::AccessDenied, readOnly.DeleteValue("Kept"));
    EXPECT_EQ(ERegistryResult::AccessDenied, readOnly.DeleteTree(""));

    std::uint32_t count = 0;
    ASSERT_EQ(ERegistryResult::Success, readOnly.GetValueCount(count));
    EXPECT_EQ(1u, count);

    CRegistryKey unopened;
    std::string text;
    EXPECT_EQ(ERegistryResult::InvalidHandle, unopened.GetString("x", text));
    EXPECT_EQ(ERegistryResult::InvalidHandle, unopened.SetString("x", "y"));
}

TEST_F(RegistryKeyTest, ListsValuesByIndexInAStableOrder)
{
    CRegistryKey key;
    ASSERT_EQ(ERegistryResult::Success, CRegistryKey::Create(ERegistryHive::CurrentUser, "Order", key));
    for (const char* name : {"c", "a", "b"})
    {
        ASSERT_EQ(ERegistryResult::Success, key.SetString(name, name));
    }
    ASSERT_EQ(ERegistryResult::Success, key.SetDWord("A", 1)); // same value, other case: keeps its place
    ASSERT_EQ(ERegistryResult::Success, key.DeleteValue("C"));
    ASSERT_EQ(ERegistryResult::Success, key.SetString("d", "d"));

    EXPECT_EQ((std::vector<std::string>{"a", "b", "d"}), ValueNames(key));

    CRegistryKey reopened;
    ASSERT_EQ(ERegistryResult::Success,
              CRegistryKey::Open(ERegistryHive::CurrentUser, "ORDER", true, reopened));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "d"}), ValueNames(reopened));

    std::uint32_t count = 0;
    ASSERT_EQ(ERegistryResult::Success, reopened.GetValueCount(count));
    EXPECT_EQ(3u, count);
    std::string name;
    CRegistryValue value;
    ASSERT_EQ(ERegistryResult::Success, reopened.EnumValue(0, name, value));
    EXPECT_EQ(CRegistryValue::DWord(1), value);
    EXPECT_EQ(ERegistryResult::NoMoreItems, reopened.EnumValue(3, name, value));
    EXPECT_EQ(ERegistryResult::FileNotFound, key.DeleteValue("c"));
}

TEST_F(RegistryKeyTest, ListsSubKeysByNameKeepingTheirSpelling)
{
    CRegistryKey parent;
    ASSERT_EQ(ERegistryResult::Success, CRegistryKey::Create(ERegistryHive::ClassesRoot, "CLSID", parent));
    CRegistryKey child;
    for (const char* name : {"Gamma", "alpha", "Beta", "ALPHA"})
    {
        ASSERT_EQ(ERegistryResult::Success, parent.CreateSubKey(name, child));
    }
    std::vector<std::string> names;
    std::string name;
    for (std::uint32_t i = 0; parent.EnumSubKey(i, name) == ERegistryResult::Success; ++i)
    {
        names.push_back(name);
    }
    EXPECT_EQ((std::vector<std::string>{"alpha", "Beta", "Gamma"}), names);
    std::uint32_t count = 0;
    ASSERT_EQ(ERegistryResult::Success, parent.GetSubKeyCount(count));
    EXPECT_EQ(3u, count);
    EXPECT_EQ(ERegistryResult::NoMoreItems, parent.EnumSubKey(3, name));
}

TEST_F(RegistryKeyTest, DeletesKeysOnlyWhenAskedForTheWholeTree)
{
    CRegistryKey leaf;
    ASSERT_EQ(ERegistryResult::Success,
              CRegistryKey::Create(ERegistryHive::CurrentUser, "Top\\Mid\\Leaf", leaf));
    ASSERT_EQ(ERegistryResult::Success, leaf.SetDWord("v", 1));
    CRegistryKey top;
    ASSERT_EQ(ERegistryResult::Success, CRegistryKey::Open(ERegistryHive::CurrentUser, "Top", false, top));

    EXPECT_EQ(ERegistryResult::AccessDenied, top.DeleteSubKey("Mid"));
    EXPECT_EQ(ERegistryResult::Success, top.DeleteSubKey("mid\\leaf"));
    EXPECT_EQ(ERegistryResult::FileNotFound, top.DeleteSubKey("Mid\\Leaf"));

    std::uint32_t number = 0;
    EXPECT_EQ(ERegistryResult::KeyDeleted, leaf.GetDWord("v", number));
    EXPECT_EQ(ERegistryResult::KeyDeleted, leaf.SetDWord("v", 2));

    CRegistryKey sub;
    ASSERT_EQ(ERegistryResult::Success, top.CreateSubKey("Mid\\Again", sub));
    EXPECT_EQ(ERegistryResult::Success, top.DeleteTree("MID"));
    EXPECT_EQ(ERegistryResult::FileNotFound, top.OpenSubKey("Mid", true, sub));
    EXPECT_EQ(ERegistryResult::FileNotFound, top.DeleteTree("Mid"));
    EXPECT_EQ(ERegistryResult::InvalidParameter, top.DeleteSubKey(""));
}

TEST_F(RegistryKeyTest, KeepsTheThreeHivesApartInTheirOwnFiles)
{
    for (ERegistryHive hive :
         {ERegistryHive::CurrentUser, ERegistryHive::LocalMachine, ERegistryHive::ClassesRoot})
    {
        CRegistryKey key;
        ASSERT_EQ(ERegistryResult::Success, CRegistryKey::Create(hive, "Shared", key));
        ASSERT_EQ(ERegistryResult::Success, key.SetString("Hive", RegistryHiveName(hive)));
    }
    for (ERegistryHive hive :
         {ERegistryHive::CurrentUser, ERegistryHive::LocalMachine, ERegistryHive::ClassesRoot})
    {
        CRegistryKey key;
        std::string text;
        ASSERT_EQ(ERegistryResult::Success, CRegistryKey::Open(hive, "Shared", true, key));
        ASSERT_EQ(ERegistryResult::Success, key.GetString("Hive", text));
        EXPECT_EQ(RegistryHiveName(hive), text);
    }
    EXPECT_EQ(m_scratch.UserFolder() + "/user.reg", CRegistryStore::HiveFile(ERegistryHive::CurrentUser));
    EXPECT_EQ(m_scratch.UserFolder() + "/classes.reg", CRegistryStore::HiveFile(ERegistryHive::ClassesRoot));
    EXPECT_EQ(m_scratch.MachineFolder() + "/machine.reg",
              CRegistryStore::HiveFile(ERegistryHive::LocalMachine));

    // This user's files may hold secrets: owner only. The machine hive must be
    // readable by every user.
    EXPECT_EQ(0600u, ModeOf(CRegistryStore::HiveFile(ERegistryHive::CurrentUser)));
    EXPECT_EQ(0600u, ModeOf(CRegistryStore::HiveFile(ERegistryHive::ClassesRoot)));
    EXPECT_EQ(0700u, ModeOf(m_scratch.UserFolder()));
    EXPECT_EQ(0644u, ModeOf(CRegistryStore::HiveFile(ERegistryHive::LocalMachine)));
}

TEST_F(RegistryKeyTest, MachineHiveCanBeMadeReadOnly)
{
    CRegistryKey key;
    ASSERT_EQ(ERegistryResult::Success, CRegistryKey::Create(ERegistryHive::LocalMachine, "General", key));
    ASSERT_EQ(ERegistryResult::Success, key.SetString("RootPath", "/srv/orvelle"));

    setenv("ORVELLE_MACHINE_REGISTRY_READONLY", "1", 1);
    CRegistryKey other;
    EXPECT_EQ(ERegistryResult::AccessDenied,
              CRegistryKey::Open(ERegistryHive::LocalMachine, "General", false, other));
    EXPECT_EQ(ERegistryResult::AccessDenied, CRegistryKey::Create(ERegistryHive::LocalMachine, "New", other));
    EXPECT_EQ(ERegistryResult::AccessDenied, key.SetString("RootPath", "/elsewhere"));
    ASSERT_EQ(ERegistryResult::Success,
              CRegistryKey::Open(ERegistryHive::LocalMachine, "General", true, other));
    std::string text;
    EXPECT_EQ(ERegistryResult::Success, other.GetString("RootPath", text));
    EXPECT_EQ("/srv/orvelle", text);
    EXPECT_EQ(ERegistryResult::Success,
              CRegistryKey::Create(ERegistryHive::CurrentUser, "Unaffected", other));
}

TEST_F(RegistryKeyTest, NeverOverwritesADamagedHiveWithoutKeepingIt)
{
    CRegistryKey key;
    ASSERT_EQ(ERegistryResult::Success, CRegistryKey::Create(ERegistryHive::CurrentUser, "Key", key));
    const std::string path = CRegistryStore::HiveFile(ERegistryHive::CurrentUser);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "not a hive\n";
    }
    std::vector<std::string> reports;
    CRegistryStore::FReport previous = CRegistryStore::SetReportHandler([&reports](const std::string& message)
                                                                        { reports.push_back(message); });
    CRegistryKey other;
    EXPECT_EQ(ERegistryResult::Success, CRegistryKey::Create(ERegistryHive::CurrentUser, "Other", other));
    EXPECT_EQ(ERegistryResult::Success, key.SetString("x", "y"));
    CRegistryStore::SetReportHandler(std::move(previous));

    EXPECT_EQ(1u, reports.size());
    bool kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(m_scratch.UserFolder()))
    {
        kept = kept || (entry.path().filename().string().rfind("user.reg.damaged-", 0) == 0 &&
                        ReadText(entry.path().string()) == "not a hive\n");
    }
    EXPECT_TRUE(kept) << "the damaged file stays beside the hive";
}

TEST_F(RegistryKeyTest, APathOfSeparatorsAloneNamesNoKey)
{
    CRegistryKey top;
    ASSERT_EQ(ERegistryResult::Success, CRegistryKey::Create(ERegistryHive::CurrentUser, "Top\\Sub", top));
    ASSERT_EQ(ERegistryResult::Success, CRegistryKey::Open(ERegistryHive::CurrentUser, "Top", false, top));
    ASSERT_EQ(ERegistryResult::Success, top.SetDWord("v", 1));
    CRegistryKey root;
    ASSERT_EQ(ERegistryResult::Success, CRegistryKey::Open(ERegistryHive::CurrentUser, "", false, root));

    for (const char* path : {"\\", "\\\\", "\\\\\\"})
    {
        CRegistryKey key;
        EXPECT_EQ(ERegistryResult::InvalidParameter,
                  CRegistryKey::Create(ERegistryHive::CurrentUser, path, key))
            << path;
        EXPECT_EQ(ERegistryResult::InvalidParameter, top.CreateSubKey(path, key)) << path;
        EXPECT_EQ(ERegistryResult::InvalidParameter,
                  CRegistryKey::Open(ERegistryHive::CurrentUser, path, false, key))
            << path;
        EXPECT_EQ(ERegistryResult::InvalidParameter, top.OpenSubKey(path, false, key)) << path;
        EXPECT_FALSE(key.IsOpen()) << "no key to set values in: " << path;
        EXPECT_EQ(ERegistryResult::InvalidParameter, top.DeleteTree(path)) << path;
        EXPECT_EQ(ERegistryResult::InvalidParameter, root.DeleteTree(path)) << path;
        EXPECT_EQ(ERegistryResult::InvalidParameter, top.DeleteSubKey(path)) << path;
        EXPECT_EQ(ERegistryResult::InvalidParameter, root.DeleteSubKey(path)) << path;
    }
    // A slash is a character of key names here, not a separator.
    EXPECT_EQ(ERegistryResult::FileNotFound, top.DeleteTree("/"));

    std::uint32_t number = 0;
    EXPECT_EQ(ERegistryResult::Success, top.GetDWord("v", number));
    EXPECT_EQ(1u, number);
    std::uint32_t count = 0;
    ASSERT_EQ(ERegistryResult::Success, top.GetSubKeyCount(count));
    EXPECT_EQ(1u, count);
    ASSERT_EQ(ERegistryResult::Success, root.GetSubKeyCount(count));
    EXPECT_EQ(1u, count);
}

TEST_F(RegistryKeyTest, RefusesBadNamesAndData)
{
    CRegistryKey key;
    EXPECT_EQ(ERegistryResult::InvalidParameter,
              CRegistryKey::Create(ERegistryHive::CurrentUser, std::string(256, 'x'), key));
    ASSERT_EQ(ERegistryResult::Success, CRegistryKey::Create(ERegistryHive::CurrentUser, "Key", key));
    EXPECT_EQ(ERegistryResult::InvalidParameter, key.SetString("nul", std::string("a\0b", 3)));
    EXPECT_EQ(ERegistryResult::InvalidParameter, key.SetString(std::string("a\0b", 3), "x"));
    EXPECT_EQ(ERegistryResult::InvalidParameter, key.SetValue("none", CRegistryValue()));
}

TEST(RegistryTypesTest, ParsesOnlyTheExactRootNames)
{
    ERegistryHive hive = ERegistryHive::ClassesRoot;
    EXPECT_TRUE(RegistryHiveFromName("HKEY_CURRENT_USER", hive));
    EXPECT_EQ(ERegistryHive::CurrentUser, hive);
    EXPECT_TRUE(RegistryHiveFromName("HKEY_LOCAL_MACHINE", hive));
    EXPECT_EQ(ERegistryHive::LocalMachine, hive);
    EXPECT_TRUE(RegistryHiveFromName("HKEY_CLASSES_ROOT", hive));
    EXPECT_EQ(ERegistryHive::ClassesRoot, hive);
    EXPECT_FALSE(RegistryHiveFromName("HKEY_USERS", hive));
    EXPECT_FALSE(RegistryHiveFromName("hkey_current_user", hive));
    EXPECT_FALSE(RegistryHiveFromName(nullptr, hive));
}
