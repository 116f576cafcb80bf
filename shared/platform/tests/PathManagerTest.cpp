#include "shared/platform/PathManager.h"

#include "shared/platform/IPlatformFileManager.h"
#include "shared/platform/tests/FileTestSupport.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/Text.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Chain = std::vector<std::string>;

std::string TextOf(const char* text)
{
    return text ? text : "(null)";
}

std::string FilePath(CPathManager& manager, std::int32_t id, const char* name)
{
    CText out;
    manager.CreateFilePath(out, id, name);
    return out.GetText() ? out.GetText() : "";
}
} // namespace

TEST(PathManagerTest, StoresEachFolderWithAndWithoutItsSeparator)
{
    CRefPtr<CPathManager> manager = new CPathManager();
    for (std::int32_t id = 0; id < IPathManager::kPathCount; ++id)
    {
        EXPECT_EQ(nullptr, manager->GetPath(id, false));
        EXPECT_EQ(nullptr, manager->GetPath(id, true));
    }
    EXPECT_EQ(nullptr, manager->GetPath(-1, true));
    EXPECT_EQ(nullptr, manager->GetPath(58, true));

    struct Case
    {
        const char* given;
        const char* folder;
        const char* withSeparator;
    };
    const Case cases[] = {
        {"C:\\Data\\", "C:/Data", "C:/Data/"},
        {"C:\\Data", "C:/Data", "C:/Data/"},
        {"/srv/scans/", "/srv/scans", "/srv/scans/"},
        {"/srv/scans//", "/srv/scans/", "/srv/scans//"},
        {"/", "/", "/"},
        {"", "(null)", "/"},
    };
    for (const Case& c : cases)
    {
        manager->SetPath(5, c.given, false);
        EXPECT_EQ(c.folder, TextOf(manager->GetPath(5, false))) << c.given;
        EXPECT_EQ(c.withSeparator, TextOf(manager->GetPath(5, true))) << c.given;
    }
}

TEST(PathManagerTest, RelativeFoldersLieBelowTheRoot)
{
    CRefPtr<CPathManager> manager = new CPathManager();
    // Without a root a relative folder stays relative.
    manager->SetPath(3, "Logs", true);
    EXPECT_EQ("Logs", TextOf(manager->GetPath(3, false)));

    manager->SetRootPath("C:\\App");
    EXPECT_EQ("C:/App", TextOf(manager->GetRootPath(false)));
    EXPECT_EQ("C:/App/", TextOf(manager->GetRootPath(true)));
    manager->SetPath(3, "Logs", true);
    EXPECT_EQ("C:/App/Logs", TextOf(manager->GetPath(3, false)));
    manager->SetPath(2, "Support\\Logs\\New", true);
    EXPECT_EQ("C:/App/Support/Logs/New/", TextOf(manager->GetPath(2, true)));
    manager->SetPath(4, "Logs", false);
    EXPECT_EQ("Logs", TextOf(manager->GetPath(4, false)));
    manager->SetPath(1, "Logs", true);
    EXPECT_EQ("Logs", TextOf(manager->GetRootPath(false)));
}

TEST(PathManagerTest, CreatesFilePaths)
{
    CRefPtr<CPathManager> manager = new CPathManager();
    EXPECT_EQ("sphere/sphere_1.xml", FilePath(*manager, 9, "sphere\\sphere_1.xml"));
    EXPECT_EQ("studio_settings.ini", FilePath(*manager, 99, "studio_settings.ini"));
    manager->SetPath(7, "/opt/orvelle/Settings", false);
    EXPECT_EQ("/opt/orvelle/Settings/studio_settings.ini", FilePath(*manager, 7, "studio_settings.ini"));
    EXPECT_EQ("/opt/orvelle/Settings/", FilePath(*manager, 7, nullptr));

    EXPECT_EQ((Chain{"Tried to set a new path in method SetPath()", "Path id 58 lies outside 0 to 57."}),
              ORVELLE_ERROR_CHAIN(manager->SetPath(58, "x", false)));
}

TEST(PathManagerTest, SpecialFoldersComeFromTheSystemInformation)
{
    CScratchFolder scratch;
    CScopedEnvironment config("XDG_CONFIG_HOME", scratch / "config");
    CScopedEnvironment data("XDG_DATA_HOME", scratch / "data");
    CRefPtr<CPathManager> manager = new CPathManager();

    EXPECT_EQ((Chain{"Error in method CPathManager::SetSpecialPath() when trying to make path Settings",
                     "Invalid pointer address in VALIDATE_POINTER_VX_v2"}),
              ORVELLE_ERROR_CHAIN(manager->SetSpecialPath(7, "Settings", 1, "Varnholt\\Orvelle")));
    EXPECT_EQ(nullptr, manager->GetPath(7, false));

    CScopedTestRegistry registry;
    manager->SetSpecialPath(7, "Settings", 1, "Varnholt\\Orvelle");
    EXPECT_EQ(scratch / "config/Varnholt/Orvelle/Settings", TextOf(manager->GetPath(7, false)));
    manager->SetSpecialPath(8, "Cache", 2, nullptr);
    EXPECT_EQ(scratch / "data/Cache/", TextOf(manager->GetPath(8, true)));
    manager->SetSpecialPath(9, "Other", 7, "");
    EXPECT_EQ(scratch / "config/Other", TextOf(manager->GetPath(9, false)));
    // The special folder is created; the folders inside it are left to their users.
    EXPECT_TRUE(PathExists(scratch / "config"));
    EXPECT_FALSE(PathExists(scratch / "config/Varnholt"));
}

TEST(PathManagerTest, TheObjectRegistryCreatesPathAndFileManagers)
{
    CScopedTestRegistry registry;
    EXPECT_FALSE(SystemGetPathManager());
    registry.System().Initialize();
    CRefPtr<IPathManager> paths = SystemGetPathManager();
    ASSERT_TRUE(paths);
    EXPECT_NE(nullptr, dynamic_cast<CPathManager*>(paths.Get()));
    EXPECT_TRUE(SystemGetFileManager());
}

TEST(PathManagerTest, ReadersNeverSeeATornFolder)
{
    CRefPtr<CPathManager> manager = new CPathManager();
    const std::string first = "/first/folder/of/some/length";
    const std::string second = "/second";
    manager->SetPath(3, first.c_str(), false);
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                manager->SetPath(3, (i % 2 ? first : second).c_str(), false);
            }
            done = true;
        });
    int torn = 0;
    while (!done)
    {
        const std::string path = FilePath(*manager, 3, "x");
        if (path != first + "/x" && path != second + "/x")
        {
            ++torn;
        }
    }
    writer.join();
    EXPECT_EQ(0, torn);
}
