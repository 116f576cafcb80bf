#include "framework/ui_framework/Identity.h"

#include "framework/ui_framework/Identifiable.h"
#include "framework/ui_framework/RefIdentifiable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(IdentityTest, NameDefaultsToTheIdsText)
{
    struct SCase
    {
        std::int32_t id;
        const char* name;
        const char* expected;
    };
    const SCase cases[] = {
        {4612, "System", "System"},
        {5, nullptr, "5"},
        {-3, nullptr, "-3"},
        {8, "", "Anonymous: 8"},
    };
    for (const SCase& c : cases)
    {
        CIdentity identity(c.id, c.name);
        EXPECT_EQ(c.id, identity.GetId());
        EXPECT_STREQ(c.expected, identity.GetName()) << c.id;
    }
    CIdentity byDefault;
    EXPECT_EQ(-1, byDefault.GetId());
    EXPECT_STREQ("-1", byDefault.GetName());
}

TEST(IdentityTest, SetNameIgnoresNullAndAnEmptyNameReadsAsAnonymous)
{
    CIdentity identity(5);
    identity.SetName(nullptr);
    EXPECT_STREQ("5", identity.GetName());
    identity.SetName("");
    EXPECT_STREQ("Anonymous: 5", identity.GetName());
    identity.SetId(-2147483647 - 1);
    EXPECT_STREQ("Anonymous: -2147483648", identity.GetName());
    identity.SetName("Named");
    EXPECT_STREQ("Named", identity.GetName());
}

TEST(IdentityTest, SetNameKeepsItsOwnCopy)
{
    std::string name = "Settings";
    CIdentity identity(2302755);
    identity.SetName(name.c_str());
    name = "Changed";
    EXPECT_STREQ("Settings", identity.GetName());
}

TEST(IdentityTest, IsSameIdComparesIdsOnly)
{
    CIdentity seven(7, "Seven");
    CIdentity alsoSeven(7, "Another name");
    CIdentity eight(8, "Seven");
    EXPECT_FALSE(seven.IsSameId(nullptr));
    EXPECT_TRUE(seven.IsSameId(&alsoSeven));
    EXPECT_FALSE(seven.IsSameId(&eight));
    EXPECT_TRUE(seven.IsSameId(&seven));
}

TEST(IdentityTest, IdentifiableViewsShareOneIdentity)
{
    CIdentifiable identifiable(4608, "Store Allocator");
    IIdentifiable& asIdentifiable = identifiable;
    CIdentity& asIdentity = identifiable;
    asIdentifiable.SetId(4609);
    asIdentity.SetName("New Allocator");
    EXPECT_EQ(4609, asIdentity.GetId());
    EXPECT_STREQ("New Allocator", asIdentifiable.GetName());
}

TEST(IdentityTest, RefIdentifiableStartsWithOneReference)
{
    auto* object = new CRefIdentifiable(4612, "System");
    IRefIdentifiable* shared = object;
    EXPECT_EQ(1, shared->GetRefCount());
    EXPECT_EQ(4612, shared->GetId());
    EXPECT_STREQ("System", shared->GetName());
    EXPECT_EQ(0, shared->Release());
}
} // namespace
