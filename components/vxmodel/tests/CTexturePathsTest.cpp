// Where a scan's texture files lie, from the model file's name and the names a model file gives.

#include "components/vxmodel/CTexturePaths.h"

#include <gtest/gtest.h>

namespace
{
TEST(CTexturePathsTest, PlainNamesLieBesideTheModelFileAndTheTextureIsLowerCase)
{
    struct Case
    {
        std::u16string model, raw, texture, rawPath, texturePath;
    };
    const Case cases[] = {
        {u"/data/m.scn", u"Scan001.RAW", u"Scan001.JPG", u"/data/Scan001.RAW", u"/data/scan001.jpg"},
        {u"C:\\Scans\\m.scn", u"s.raw", u"s.jpg", u"C:\\Scans\\s.raw", u"C:\\Scans\\s.jpg"},
        {u"m.scn", u"s.raw", u"s.jpg", u"s.raw", u"s.jpg"}, // the current folder
        {u"", u"s.raw", u"s.jpg", u"", u""},                // never saved
        {u"/data/m.scn", u"", u"", u"", u""},
    };
    for (const Case& c : cases)
    {
        CTexturePaths paths;
        EXPECT_TRUE(paths.Make(c.model, c.raw, c.texture));
        EXPECT_EQ(c.rawPath, paths.m_rawTexturePath);
        EXPECT_EQ(c.texturePath, paths.m_texturePath);
    }
}

TEST(CTexturePathsTest, NamesThatReachOutsideTheFolderAreRefused)
{
    for (const std::u16string name :
         {u"../s.raw", u"a/s.raw", u"a\\s.raw", u"/s.raw", u"c:s.raw", u"..", u"."})
    {
        for (const bool raw : {true, false})
        {
            CTexturePaths paths;
            paths.m_texturePath = u"stale";
            EXPECT_FALSE(paths.Make(u"/data/m.scn", raw ? name : u"s.raw", raw ? u"s.jpg" : name));
            EXPECT_TRUE(paths.m_rawTexturePath.empty());
            EXPECT_TRUE(paths.m_texturePath.empty());
        }
    }
}
} // namespace
