#include "shared/system/VXObject.h"

#include "shared/system/Error.h"
#include "shared/system/tests/RaisedError.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class CScannerPart : public CVXObject
{
public:
    void Fail(CError* cause) { RaiseError(cause, 0x1234, 3, "Motor %d did not reach %s", 2, "home"); }
};

std::unique_ptr<CError> RaisedBy(CScannerPart& part, CError* cause)
{
    return Raised([&] { part.Fail(cause); });
}

TEST(VXObjectTest, RaiseErrorWithoutErrorManagerThrows)
{
    CScannerPart part;
    auto error = RaisedBy(part, new CError(nullptr, "usb"));
    ASSERT_TRUE(error);
    EXPECT_STREQ("Motor 2 did not reach home", error->GetMessage());
    EXPECT_EQ(0x1234, error->GetCode());
    EXPECT_EQ(3, error->GetLevel());
    ASSERT_NE(nullptr, error->GetInnerError());
    EXPECT_STREQ("usb", error->GetInnerError()->GetMessage());
}

// A scanner-side failure is recorded by the error manager and still ends the caller's work.
TEST(VXObjectTest, RaiseErrorWithErrorManagerReportsAndThrows)
{
    CScopedTestRegistry registry;
    CScannerPart part;
    auto error = RaisedBy(part, nullptr);
    ASSERT_TRUE(error);
    EXPECT_STREQ("Motor 2 did not reach home", error->GetMessage());
    const auto handled = registry.Handled();
    ASSERT_EQ(1u, handled.size());
    EXPECT_EQ("Motor 2 did not reach home", handled[0].message);
    EXPECT_EQ(0x1234, handled[0].code);
    EXPECT_EQ(3, handled[0].level);
    EXPECT_EQ(4, handled[0].severity);
    EXPECT_EQ("Logic.General", handled[0].topic);
    EXPECT_EQ(error.get(), handled[0].address);
}
} // namespace
