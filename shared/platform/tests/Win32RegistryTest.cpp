#include "shared/platform/Win32Registry.h"

#include "compat/registry/RegistryKey.h"
#include "compat/registry/RegistryStore.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/platform/Win32RegistryError.h"
#include "shared/platform/tests/ScratchEnvironment.h"
#include "shared/system/Text.h"
#include "shared/system/tests/RaisedError.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
std::string Str(const CText& text)
{
    return text.IsEmpty() ? "" : text.GetText();
}

class Win32RegistryTest : public ::testing::Test
{
protected:
    CRefPtr<CWin32Registry> NewRegistry()
    {
        CRefPtr<IPlatformRegistry> created = CPlatformFactory::GetSingleton()->CreateRegistry();
        auto* registry = dynamic_cast<CWin32Registry*>(created.Get());
        EXPECT_NE(nullptr, registry);
        return CRefPtr<CWin32Registry>::FromBorrowed(registry);
    }

    CRefPtr<CWin32Registry> Product(bool thisUser, bool readOnly = false)
    {
        CRefPtr<CWin32Registry> registry = NewRegistry();
        registry->GotoProduct(thisUser, "Varnholt", "Orvelle", readOnly);
        return registry;
    }

    // Whether the store holds the key, read past the accessor.
    static bool KeyExists(ERegistryHive hive, const char* path)
    {
        CRegistryKey key;
        return CRegistryKey::Open(hive, path, true, key) == ERegistryResult::Success;
    }

    CScratchEnvironment m_environment;
};
} // namespace

TEST_F(Win32RegistryTest, StoresProductSettingsPerUserOrForAllUsers)
{
    CRefPtr<CWin32Registry> user = Product(true);
    CRefPtr<CWin32Registry> machine = Product(false);
    EXPECT_TRUE(user->SetProperty("General", "FwPath", "/opt/orvelle/firmware"));
    EXPECT_TRUE(machine->SetProperty("General", "FwPath", "/usr/share/orvelle"));
    EXPECT_TRUE(user->SetProperty("Scanners\\0123\\Lasers", "3", "2"));

    EXPECT_EQ("/opt/orvelle/firmware", Str(user->GetProperty("General", "FwPath")));
    EXPECT_EQ("/usr/share/orvelle", Str(machine->GetProperty("general", "FWPATH")));
    EXPECT_EQ("2", Str(Product(true)->GetProperty("scanners\\0123\\lasers", "3")));
    EXPECT_TRUE(KeyExists(ERegistryHive::CurrentUser, "Software\\Varnholt\\Orvelle\\General"));
    EXPECT_TRUE(KeyExists(ERegistryHive::LocalMachine, "SOFTWARE\\varnholt\\orvelle\\general"));

    // Overwriting keeps one value.
    EXPECT_TRUE(user->SetProperty("General", "fwpath", "/new"));
    CText value("untouched");
    EXPECT_TRUE(user->GetProperty("General", "FwPath", value));
    EXPECT_EQ("/new", Str(value));
    EXPECT_EQ(1u, user->SetupSubkeyEnumeration(true, "Varnholt", "Orvelle", "General"));

    // The hive that may hold the support password is its owner's alone.
    struct stat info
    {
    };
    ASSERT_EQ(0, stat(CRegistryStore::HiveFile(ERegistryHive::CurrentUser).c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
}

TEST_F(Win32RegistryTest, MissingValuesReadEmptyAndLeaveTheOutputAlone)
{
    CRefPtr<CWin32Registry> registry = Product(true);
    EXPECT_EQ("", Str(registry->GetProperty("General", "Missing")));
    CText value("before");
    EXPECT_FALSE(registry->GetProperty("General", "Missing", value));
    EXPECT_EQ("before", Str(value));
    EXPECT_FALSE(registry->GetProperty("General", nullptr, value));
    EXPECT_EQ("before", Str(value));
    // Reading creates nothing.
    EXPECT_FALSE(KeyExists(ERegistryHive::CurrentUser, "Software\\Varnholt"));

    // An empty string is a value that exists.
    EXPECT_TRUE(registry->SetProperty("General", "Empty", ""));
    EXPECT_TRUE(registry->GetProperty("General", "Empty", value));
    EXPECT_EQ("", Str(value));
}

TEST_F(Win32RegistryTest, DeletesValuesAndWholeSections)
{
    CRefPtr<CWin32Registry> registry = Product(false);
    ASSERT_TRUE(registry->SetProperty("UpgradeHD", "Suggested", "4711"));
    ASSERT_TRUE(registry->SetProperty("UpgradeHD", "Description", "New build"));
    ASSERT_TRUE(registry->SetProperty("General", "Machine", "guid"));

    EXPECT_TRUE(registry->SetProperty("UpgradeHD", "Suggested", nullptr));
    EXPECT_EQ("", Str(registry->GetProperty("UpgradeHD", "Suggested")));
    EXPECT_EQ("New build", Str(registry->GetProperty("UpgradeHD", "Description")));
    EXPECT_FALSE(registry->SetProperty("UpgradeHD", "Suggested", nullptr));

    EXPECT_TRUE(registry->SetProperty("UpgradeHD", nullptr, nullptr));
    EXPECT_FALSE(KeyExists(ERegistryHive::LocalMachine, "Software\\Varnholt\\Orvelle\\UpgradeHD"));
    EXPECT_EQ("guid", Str(registry->GetProperty("General", "Machine")));
    EXPECT_FALSE(registry->SetProperty("UpgradeHD", nullptr, nullptr));
    EXPECT_FALSE(registry->SetProperty(nullptr, nullptr, nullptr));
}

TEST_F(Win32RegistryTest, ReadOnlyAccessWritesAndCreatesNothing)
{
    CRefPtr<CWin32Registry> readOnly = Product(false, true);
    EXPECT_FALSE(readOnly->SetProperty("General", "FwPath", "/x"));
    EXPECT_FALSE(KeyExists(ERegistryHive::LocalMachine, "Software"));

    ASSERT_TRUE(Product(false)->SetProperty("General", "FwPath", "/opt/fw"));
    EXPECT_FALSE(readOnly->SetProperty("General", "FwPath", "/x"));
    EXPECT_FALSE(readOnly->SetProperty("General", "FwPath", nullptr));
    EXPECT_FALSE(readOnly->SetProperty("General", nullptr, nullptr));
    EXPECT_EQ("/opt/fw", Str(readOnly->GetProperty("General", "FwPath")));

    // A user who may not change the machine's settings still reads them, also through an accessor
    // opened for writing.
    m_environment.Set("ORVELLE_MACHINE_REGISTRY_READONLY", "1");
    CRefPtr<CWin32Registry> writer = Product(false);
    EXPECT_EQ("/opt/fw", Str(writer->GetProperty("General", "FwPath")));
    EXPECT_FALSE(writer->SetProperty("General", "FwPath", "/x"));
}

TEST_F(Win32RegistryTest, ProcessesWritingProductSettingsAtOnceLoseNoValue)
{
    constexpr int kProcesses = 3;
    constexpr int kValues = 20;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p)
    {
        const std::string prefix = "p" + std::to_string(p) + "_";
        const std::string count = std::to_string(kValues);
        std::string section = "Concurrent";
        char* argv[] = {const_cast<char*>(REGISTRY_WRITER_HELPER), section.data(),
                        const_cast<char*>(prefix.c_str()), const_cast<char*>(count.c_str()), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(0, posix_spawn(&pid, REGISTRY_WRITER_HELPER, nullptr, nullptr, argv, environ));
        children.push_back(pid);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (pid_t pid : children)
    {
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (done == 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "a writer did not finish in time";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    CRefPtr<CWin32Registry> registry = Product(true);
    EXPECT_EQ(static_cast<std::uint32_t>(kProcesses * kValues),
              registry->SetupSubkeyEnumeration(true, "Varnholt", "Orvelle", "Concurrent"));
    for (int p = 0; p < kProcesses; ++p)
    {
        for (int i = 0; i < kValues; ++i)
        {
            const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
            EXPECT_EQ(std::to_string(i), Str(registry->GetProperty("Concurrent", name.c_str()))) << name;
        }
    }
}

TEST_F(Win32RegistryTest, ComposesLocationPaths)
{
    CRefPtr<CWin32Registry> registry = NewRegistry();
    struct SCase
    {
        bool thisUser;
        const char* company;
        const char* product;
        const char* subsection;
        const char* path;
    };
    const SCase cases[] = {
        {false, "A", nullptr, nullptr, "HKEY_LOCAL_MACHINE\\Software\\A"},
        {false, "A", nullptr, "ignored", "HKEY_LOCAL_MACHINE\\Software\\A"},
        {true, nullptr, "P", "S", "HKEY_CURRENT_USER\\Software"},
        {true, "", "P", "S", "HKEY_CURRENT_USER\\Software"},
        {true, "Varnholt", "Orvelle", nullptr, "HKEY_CURRENT_USER\\Software\\Varnholt\\Orvelle"},
        {true, "Varnholt", "Orvelle", "", "HKEY_CURRENT_USER\\Software\\Varnholt\\Orvelle"},
        {false, "Varnholt", "Orvelle", "General", "HKEY_LOCAL_MACHINE\\Software\\Varnholt\\Orvelle\\General"},
    };
    for (const SCase& c : cases)
    {
        CText path;
        registry->CreatePath(path, c.thisUser, c.company, c.product, c.subsection);
        EXPECT_EQ(c.path, Str(path));
    }
}

TEST_F(Win32RegistryTest, LocationValuesKeepTheirTypes)
{
    CRefPtr<CWin32Registry> registry = NewRegistry();
    EXPECT_FALSE(registry->SetLocationValue("Count", "1", true, 1)); // no location yet
    EXPECT_EQ("", Str(registry->GetLocationValue("Count", nullptr)));

    registry->SetLocation("HKEY_CURRENT_USER\\Software\\Varnholt\\Orvelle\\Test\\", false, false);
    EXPECT_FALSE(registry->SetLocationValue("Count", "1024", false, 2)); // the key is missing
    ASSERT_TRUE(registry->SetLocationValue("Count", "1024", true, 2));

    std::int32_t type = 0;
    EXPECT_EQ("1024", Str(registry->GetLocationValue("Count", &type)));
    EXPECT_EQ(IPlatformRegistry::kGotNumber, type);
    CRegistryKey key;
    ASSERT_EQ(ERegistryResult::Success,
              CRegistryKey::Open(ERegistryHive::CurrentUser, "Software\\Varnholt\\Orvelle\\Test", true, key));
    std::uint32_t number = 0;
    EXPECT_EQ(ERegistryResult::Success, key.GetDWord("Count", number));
    EXPECT_EQ(1024u, number);

    // The text read back, written with type 1, becomes a string.
    ASSERT_TRUE(registry->SetLocationValue("Count", "1024", false, 1));
    EXPECT_EQ("1024", Str(registry->GetLocationValue("Count", &type)));
    EXPECT_EQ(IPlatformRegistry::kGotString, type);

    // Numbers are read as atoi reads them, and shown unsigned.
    ASSERT_TRUE(registry->SetLocationValue("Big", "3000000000", false, 2));
    EXPECT_EQ("3000000000", Str(registry->GetLocationValue("Big", nullptr)));
    ASSERT_TRUE(registry->SetLocationValue("Negative", "-1", false, 2));
    EXPECT_EQ("4294967295", Str(registry->GetLocationValue("Negative", nullptr)));
    ASSERT_TRUE(registry->SetLocationValue("Junk", "12abc", false, 2));
    EXPECT_EQ("12", Str(registry->GetLocationValue("Junk", nullptr)));

    EXPECT_FALSE(registry->SetLocationValue("Other", "1", false, 3));
    EXPECT_FALSE(registry->SetLocationValue(nullptr, "1", false, 1));
    type = 77;
    EXPECT_EQ("", Str(registry->GetLocationValue("Missing", &type)));
    EXPECT_EQ(77, type);
    EXPECT_EQ("", Str(registry->GetLocationValue(nullptr, &type)));

    CText out("before");
    EXPECT_TRUE(registry->GetProperty("Count", out));
    EXPECT_EQ("1024", Str(out));
    EXPECT_FALSE(registry->GetProperty("Missing", out));
    EXPECT_EQ("", Str(out));

    EXPECT_TRUE(registry->SetLocationValue("Count", nullptr, false, 0));
    EXPECT_EQ("", Str(registry->GetLocationValue("Count", nullptr)));

    // Strings are cut to what a text format holds.
    ASSERT_TRUE(registry->SetLocationValue("Long", std::string(3000, 'x').c_str(), false, 1));
    EXPECT_EQ(2047u, registry->GetLocationValue("Long", nullptr).GetLength());
}

TEST_F(Win32RegistryTest, OpensOnlyTheKnownRoots)
{
    CRefPtr<CWin32Registry> registry = NewRegistry();
    registry->SetLocation("HKEY_LOCAL_MACHINE\\HARDWARE", false, false);
    ASSERT_TRUE(registry->SetLocationValue("Value", "x", true, 1));
    for (const char* path : {"HKEY_USERS\\HARDWARE", "hkey_local_machine\\HARDWARE", "", "\\\\"})
    {
        registry->SetLocation(path, false, false);
        EXPECT_EQ("", Str(registry->GetLocationValue("Value", nullptr))) << path;
        EXPECT_FALSE(registry->SetLocationValue("Value", "y", true, 1)) << path;
    }
    registry->SetLocation("\\HKEY_LOCAL_MACHINE\\\\HARDWARE\\", true, false);
    EXPECT_EQ("x", Str(registry->GetLocationValue("value", nullptr)));
    // The root alone is a key too.
    registry->SetLocation("HKEY_CLASSES_ROOT", true, false);
    EXPECT_TRUE(registry->SetLocationValue("RootValue", "r", false, 1));
    EXPECT_EQ("r", Str(registry->GetLocationValue("RootValue", nullptr)));
}

TEST_F(Win32RegistryTest, ValidatesLocationsOnlyWhenAsked)
{
    CRefPtr<CWin32Registry> registry = NewRegistry();
    const char* missing = "HKEY_CURRENT_USER\\Software\\Nobody";
    registry->SetLocation(missing, false, false);

    std::unique_ptr<CError> error = Raised([&] { registry->SetLocation(missing, true, false); });
    ASSERT_NE(nullptr, error);
    EXPECT_STREQ("CWin32RegistryError", error->GetKey());
    EXPECT_STREQ("Attempted to set a Win32 registry location HKEY_CURRENT_USER\\Software\\Nobody",
                 error->GetMessage());
    EXPECT_STREQ("Unable to validate reg path \"HKEY_CURRENT_USER\\Software\\Nobody\"",
                 error->GetRootCause()->GetMessage());
    EXPECT_FALSE(KeyExists(ERegistryHive::CurrentUser, "Software\\Nobody"));

    registry->SetLocation(missing, true, true);
    EXPECT_TRUE(KeyExists(ERegistryHive::CurrentUser, "Software\\Nobody"));
    EXPECT_NE(nullptr, Raised([&] { registry->SetLocation("HKEY_USERS\\x", true, true); }));
}

TEST_F(Win32RegistryTest, EnumeratesTheValuesOfALocation)
{
    CRefPtr<CWin32Registry> registry = NewRegistry();
    const char* path = "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

    std::unique_ptr<CError> missing = Raised([&] { registry->SetupSubkeyEnumeration(path); });
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ(std::string("Attempted to setup for subkey enumeration for registry key \"") + path + "\"",
              missing->GetMessage());
    EXPECT_EQ(std::string("Location path \"") + path + "\" does not exist in the Win32 registry",
              missing->GetRootCause()->GetMessage());

    std::unique_ptr<CError> empty = Raised(
        [&]
        {
            CText name, value;
            registry->GetSubkey(0, name, value);
        });
    ASSERT_NE(nullptr, empty);
    EXPECT_STREQ("Attempted to get subkey at index 0", empty->GetMessage());
    EXPECT_STREQ("Location path \"empty location\" does not exist in the Win32 registry",
                 empty->GetRootCause()->GetMessage());

    registry->SetLocation(path, true, true);
    ASSERT_TRUE(registry->SetLocationValue("ProcessorNameString", "Test CPU", false, 1));
    ASSERT_TRUE(registry->SetLocationValue("~MHz", "2893", false, 2));
    ASSERT_TRUE(registry->SetLocationValue("Flags", "-1", false, 2));
    ASSERT_TRUE(registry->SetLocationValue(std::string(1024, 'n').c_str(), "too long a name", false, 1));

    CRefPtr<CWin32Registry> reader = NewRegistry();
    EXPECT_EQ(4u, reader->SetupSubkeyEnumeration(path));
    const char* expected[][2] = {{"ProcessorNameString", "Test CPU"}, {"~MHz", "2893"}, {"Flags", "-1"}};
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        CText name, value;
        reader->GetSubkey(i, name, value);
        EXPECT_EQ(expected[i][0], Str(name));
        EXPECT_EQ(expected[i][1], Str(value));
    }
    for (std::uint32_t index : {3u, 4u})
    {
        std::unique_ptr<CError> error = Raised(
            [&]
            {
                CText name, value;
                reader->GetSubkey(index, name, value);
            });
        ASSERT_NE(nullptr, error) << index;
        EXPECT_EQ("Unable to enum the sub key for index " + std::to_string(index),
                  std::string(error->GetRootCause()->GetMessage()));
    }

    // The product form enumerates the section's values.
    ASSERT_TRUE(Product(true)->SetProperty("Startup", "Topic", "welcome"));
    EXPECT_EQ(1u, reader->SetupSubkeyEnumeration(true, "Varnholt", "Orvelle", "Startup"));
    std::unique_ptr<CError> none =
        Raised([&] { reader->SetupSubkeyEnumeration(false, "Varnholt", "Orvelle", "X"); });
    ASSERT_NE(nullptr, none);
    EXPECT_STREQ("Attempted to setup for subkey enumeration for \"all users\", company \"Varnholt\", product "
                 "\"Orvelle\", and subsection \"X\"",
                 none->GetMessage());
}

TEST_F(Win32RegistryTest, WithoutCompanyTheProductNamesAPrivateProfileFile)
{
    CRefPtr<CWin32Registry> registry = NewRegistry();
    registry->GotoProduct(true, "", "orvelle.ini", false);
    EXPECT_TRUE(registry->SetProperty("General", "FwPath", "/opt/fw"));
    EXPECT_TRUE(registry->SetProperty("General", "Renderer", "NoVBO"));
    EXPECT_TRUE(registry->SetProperty("General", "Renderer", nullptr));

    // A bare name lies in the suite's settings folder, never in the registry.
    const std::string file = m_environment.Folder() + "/config/Varnholt/Orvelle/orvelle.ini";
    EXPECT_EQ("[General]\r\nFwPath=/opt/fw\r\n", CScratchEnvironment::ReadFile(file));
    EXPECT_FALSE(KeyExists(ERegistryHive::CurrentUser, "Software"));

    EXPECT_EQ("/opt/fw", Str(registry->GetProperty("general", "fwpath")));
    CText value("before");
    EXPECT_TRUE(registry->GetProperty("General", "Missing", value));
    EXPECT_EQ("", Str(value));

    EXPECT_TRUE(registry->SetProperty("General", nullptr, nullptr));
    EXPECT_EQ("", CScratchEnvironment::ReadFile(file));

    CRefPtr<CWin32Registry> noFile = NewRegistry();
    noFile->GotoProduct(true, nullptr, nullptr, false);
    EXPECT_FALSE(noFile->SetProperty("General", "A", "1"));
    EXPECT_EQ("", Str(noFile->GetProperty("General", "A")));
}
