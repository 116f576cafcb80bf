#include "compat/com/Guid.h"
#include "compat/com/ComApi.h"
#include "compat/com/IUnknown.h"

#include <gtest/gtest.h>
#include <set>

namespace
{
constexpr GUID kModel = MakeGuid("B7F56C35-EA98-40DA-A3FE-94D1242AF902");
}

TEST(ComGuidTest, ReadsAndWritesTheTextForms)
{
    static_assert(kModel.Data1 == 0xB7F56C35u && kModel.Data2 == 0xEA98 && kModel.Data3 == 0x40DA);
    static_assert(kModel.Data4[0] == 0xA3 && kModel.Data4[7] == 0x02);
    EXPECT_EQ("{B7F56C35-EA98-40DA-A3FE-94D1242AF902}", GuidToString(kModel));
    EXPECT_EQ("{b7f56c35-ea98-40da-a3fe-94d1242af902}", GuidToString(kModel, EGuidFormat::BracedLower));
    EXPECT_EQ("b7f56c35-ea98-40da-a3fe-94d1242af902", GuidToString(kModel, EGuidFormat::Lower));
    EXPECT_EQ("{00000000-0000-0000-C000-000000000046}", GuidToString(IUnknown::Iid));

    for (const char* text :
         {"{b7f56c35-ea98-40da-a3fe-94d1242af902}", "B7F56C35-EA98-40DA-A3FE-94D1242AF902"})
    {
        GUID guid{};
        ASSERT_TRUE(GuidFromString(text, guid)) << text;
        EXPECT_EQ(kModel, guid);
    }
    for (const char* bad :
         {"", "{B7F56C35-EA98-40DA-A3FE-94D1242AF902", "B7F56C35EA98-40DA-A3FE-94D1242AF902x",
          "{G7F56C35-EA98-40DA-A3FE-94D1242AF902}", "B7F56C35-EA98-40DA-A3FE_94D1242AF902"})
    {
        GUID guid{};
        EXPECT_FALSE(GuidFromString(bad, guid)) << bad;
    }
}

TEST(ComGuidTest, ComStringFunctions)
{
    OLECHAR text[39];
    EXPECT_EQ(0, StringFromGUID2(kModel, text, 38));
    ASSERT_EQ(39, StringFromGUID2(kModel, text, 39));
    EXPECT_EQ(std::u16string(u"{B7F56C35-EA98-40DA-A3FE-94D1242AF902}"), std::u16string(text));

    CLSID clsid{};
    EXPECT_EQ(S_OK, CLSIDFromString(u"{b7f56c35-ea98-40da-a3fe-94d1242af902}", &clsid));
    EXPECT_EQ(kModel, clsid);
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(u"{b7f56c35-ea98-40da-a3fe}", &clsid));
    IID iid{};
    EXPECT_EQ(S_OK, IIDFromString(u"{00000000-0000-0000-C000-000000000046}", &iid));
    EXPECT_EQ(IUnknown::Iid, iid);
    EXPECT_EQ(CO_E_IIDSTRING, IIDFromString(u"00000000-0000-0000-C000-000000000046", &iid));
    EXPECT_EQ(E_INVALIDARG, IIDFromString(nullptr, &iid));

    LPOLESTR allocated = nullptr;
    ASSERT_EQ(S_OK, StringFromCLSID(kModel, &allocated));
    EXPECT_EQ(std::u16string(u"{B7F56C35-EA98-40DA-A3FE-94D1242AF902}"), std::u16string(allocated));
    CoTaskMemFree(allocated);
}

TEST(ComGuidTest, NewGuidsAreRandomVersionFour)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
    {
        GUID guid{};
        ASSERT_EQ(S_OK, CoCreateGuid(&guid));
        EXPECT_EQ(0x4000, guid.Data3 & 0xF000);
        EXPECT_EQ(0x80, guid.Data4[0] & 0xC0);
        seen.insert(GuidToString(guid));
    }
    EXPECT_EQ(200u, seen.size());
    EXPECT_EQ(E_POINTER, CoCreateGuid(nullptr));
}
