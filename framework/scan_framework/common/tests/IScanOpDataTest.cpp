#include "framework/scan_framework/common/IScanOpData.h"

#include "framework/ui_framework/RefIdentifiable.h"
#include "framework/ui_framework/RefPtr.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
ORVELLE_DECLARE_ERROR(ITestScanDataError, IScanOpDataError);
ORVELLE_DECLARE_ERROR(CTestScanDataError, ITestScanDataError);

class CTestScanData : public CRefIdentifiable, public IScanOpData
{
public:
    CTestScanData() : CRefIdentifiable(22232, "Test Scan Data") {}
    std::int32_t GetWidth() override { return 640; }
    std::int32_t GetHeight() override { return 480; }
    bool WriteToFile(const char*) override { return false; }
    bool ReadFromFile(const char*) override { return false; }
};

// Scan data reaches the count and the identity along several paths; each must exist once.
TEST(IScanOpDataTest, ScanDataHasOneCountAndOneIdentity)
{
    CRefPtr<IScanOpData> data = new CTestScanData();
    CRefPtr<IData> asData(data);
    EXPECT_EQ(2, data->GetRefCount());
    EXPECT_EQ(asData->GetRefCountAddress(), data->GetRefCountAddress());
    asData->SetName("Renamed");
    EXPECT_STREQ("Renamed", data->GetName());
    EXPECT_EQ(22232, static_cast<IRefIdentifiable*>(data.Get())->GetId());
    EXPECT_EQ(640, data->GetWidth());
    EXPECT_EQ(480, data->GetHeight());
}

TEST(IScanOpDataTest, ErrorsOfTheScanDataClassesAreKeyedByTheirOwnName)
{
    IScanOpDataError base(nullptr, "base");
    EXPECT_STREQ("IScanOpDataError", base.GetKey());
    try
    {
        throw new CTestScanDataError(new CError(nullptr, "cause"), "Error writing data to file");
    }
    catch (IScanOpDataError* error)
    {
        std::unique_ptr<CError> owned(error);
        EXPECT_STREQ("CTestScanDataError", error->GetKey());
        EXPECT_STREQ("Error writing data to file", error->GetMessage());
        EXPECT_STREQ("cause", error->GetRootCause()->GetMessage());
    }
}
} // namespace
