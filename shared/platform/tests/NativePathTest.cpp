#include "shared/platform/NativePath.h"

#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(NativePathTest, ReadsBothSeparatorsAndKeepsDrivesAsText)
{
    EXPECT_EQ("C:/a/b/", NativePath::Normalize("C:\\a/b\\"));
    EXPECT_EQ("", NativePath::Normalize(nullptr));
    EXPECT_TRUE(NativePath::HasDrivePrefix("c:"));
    EXPECT_TRUE(NativePath::HasDrivePrefix("D:\\x"));
    EXPECT_FALSE(NativePath::HasDrivePrefix("1:/x"));
    EXPECT_FALSE(NativePath::HasDrivePrefix("/c:"));
    EXPECT_EQ("C:/Windows/x", NativePath::ResolveCase("C:\\Windows\\x"));
}

TEST(NativePathTest, FindsStoredNamesThatDifferInCase)
{
    CScratchFolder scratch;
    std::filesystem::create_directories(scratch / "Scans/Day1");
    WriteFileBytes(scratch / "Scans/Day1/Part.DAT", "x");
    WriteFileBytes(scratch / "Scans/Day1/part.dat", "y");
    WriteFileBytes(scratch / "Scans/Day1/PART.Dat", "z");
    const std::string root = scratch.Path();
    struct Case
    {
        std::string stored;
        std::string found;
    };
    const Case cases[] = {
        // The exact name wins over names that differ in case.
        {root + "\\Scans\\Day1\\part.dat", root + "/Scans/Day1/part.dat"},
        // Without the exact name the first match in byte order is taken.
        {root + "/scans/DAY1/pART.daT", root + "/Scans/Day1/PART.Dat"},
        {root + "/scans/day1/", root + "/Scans/Day1/"},
        // Below a part that matches nothing, the rest stays as given.
        {root + "/scans/missing/Part.DAT", root + "/Scans/missing/Part.DAT"},
        {root + "//scans/./day1", root + "//Scans/./Day1"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.found, NativePath::ResolveCase(c.stored.c_str())) << c.stored;
    }
    EXPECT_EQ("", NativePath::FindEntryNoCase(scratch / "missing", "x"));
}
