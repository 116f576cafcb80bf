#include "compat/com/SafeArray.h"
#include "compat/com/Bstr.h"
#include "compat/com/ComPtr.h"
#include "compat/com/IRecordInfo.h"
#include "compat/com/Variant.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
// The shape of the scan engine's scanner description record: 72 bytes.
struct SScannerInfo
{
    std::int64_t serialNumber;
    std::int32_t hardwareVersion;
    std::uint32_t productId;
    std::uint32_t vendorId;
    std::uint32_t firmware[4];
    char serialText[15];
    char pad[17];
};
static_assert(sizeof(SScannerInfo) == 72);

constexpr GUID kScannerInfoGuid = MakeGuid("199A30E9-D8A9-425C-A82D-58259C74D944");
} // namespace

TEST(ComSafeArrayTest, VectorOfTextsOwnsItsElements)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 1, 3);
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(1u, SafeArrayGetDim(array));
    EXPECT_EQ(sizeof(BSTR), SafeArrayGetElemsize(array));
    LONG lower = 0;
    LONG upper = 0;
    EXPECT_EQ(S_OK, SafeArrayGetLBound(array, 1, &lower));
    EXPECT_EQ(S_OK, SafeArrayGetUBound(array, 1, &upper));
    EXPECT_EQ(1, lower);
    EXPECT_EQ(3, upper);
    EXPECT_EQ(DISP_E_BADINDEX, SafeArrayGetLBound(array, 2, &lower));

    BSTR text = SysAllocString(u"two");
    LONG index = 2;
    ASSERT_EQ(S_OK, SafeArrayPutElement(array, &index, text));
    SysFreeString(text); // the array keeps its own copy
    ASSERT_EQ(S_OK, SafeArrayPutElement(array, &index, static_cast<BSTR>(nullptr)));
    text = SysAllocString(u"again");
    ASSERT_EQ(S_OK, SafeArrayPutElement(array, &index, text));
    SysFreeString(text);

    BSTR read = nullptr;
    ASSERT_EQ(S_OK, SafeArrayGetElement(array, &index, &read));
    EXPECT_EQ("again", BstrToUtf8(read));
    SysFreeString(read);

    index = 0;
    EXPECT_EQ(DISP_E_BADINDEX, SafeArrayGetElement(array, &index, &read));
    index = 4;
    EXPECT_EQ(DISP_E_BADINDEX, SafeArrayPutElement(array, &index, nullptr));

    VARTYPE type = VT_EMPTY;
    EXPECT_EQ(S_OK, SafeArrayGetVartype(array, &type));
    EXPECT_EQ(VT_BSTR, type);
    EXPECT_EQ(S_OK, SafeArrayDestroy(array));
}

TEST(ComSafeArrayTest, LockedArraysStay)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 4);
    void* data = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(array, &data));
    static_cast<LONG*>(data)[3] = 9;
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(array));
    EXPECT_EQ(S_OK, SafeArrayUnaccessData(array));
    EXPECT_EQ(E_UNEXPECTED, SafeArrayUnlock(array));
    LONG index = 3;
    LONG value = 0;
    EXPECT_EQ(S_OK, SafeArrayGetElement(array, &index, &value));
    EXPECT_EQ(9, value);
    EXPECT_EQ(S_OK, SafeArrayDestroy(array));
    EXPECT_EQ(S_OK, SafeArrayDestroy(nullptr));
}

TEST(ComSafeArrayTest, ArraysOfRecordsCarryTheirRecordInfo)
{
    CComPtr<IRecordInfo> info;
    ASSERT_EQ(S_OK, CreatePlainRecordInfo(kScannerInfoGuid, u"VXScannerInfo", sizeof(SScannerInfo), &info));
    EXPECT_EQ(nullptr, SafeArrayCreateVector(VT_RECORD, 0, 1)) << "records need their record info";

    SAFEARRAY* array = SafeArrayCreateVectorEx(VT_RECORD, 0, 2, info.Get());
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(72u, SafeArrayGetElemsize(array));
    SScannerInfo record{};
    record.serialNumber = 123456;
    record.productId = 0x1234;
    std::strcpy(record.serialText, "SN-0001");
    LONG index = 1;
    ASSERT_EQ(S_OK, SafeArrayPutElement(array, &index, &record));

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(S_OK, SafeArrayCopy(array, &copy));
    EXPECT_EQ(S_OK, SafeArrayDestroy(array));

    SScannerInfo* records = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(copy, reinterpret_cast<void**>(&records)));
    EXPECT_EQ(0, records[0].serialNumber);
    EXPECT_EQ(123456, records[1].serialNumber);
    EXPECT_STREQ("SN-0001", records[1].serialText);
    SafeArrayUnaccessData(copy);

    CComPtr<IRecordInfo> fromArray;
    ASSERT_EQ(S_OK, SafeArrayGetRecordInfo(copy, &fromArray));
    GUID guid{};
    fromArray->GetGuid(&guid);
    EXPECT_EQ(kScannerInfoGuid, guid);
    EXPECT_EQ(S_OK, SafeArrayDestroy(copy));
}

TEST(ComSafeArrayTest, IndicesNameTheRightmostDimensionFirst)
{
    // Two rows of three: bounds are given leftmost first, indices rightmost first.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 10}};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(nullptr, array);
    LONG upper = 0;
    EXPECT_EQ(S_OK, SafeArrayGetUBound(array, 1, &upper));
    EXPECT_EQ(1, upper);
    EXPECT_EQ(S_OK, SafeArrayGetUBound(array, 2, &upper));
    EXPECT_EQ(12, upper);
    LONG indices[2] = {12, 1}; // column 12, row 1: the last element
    LONG value = 77;
    ASSERT_EQ(S_OK, SafeArrayPutElement(array, indices, &value));
    LONG* data = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(array, reinterpret_cast<void**>(&data)));
    EXPECT_EQ(77, data[5]);
    SafeArrayUnaccessData(array);
    EXPECT_EQ(S_OK, SafeArrayDestroy(array));

    SAFEARRAYBOUND huge[2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(nullptr, SafeArrayCreate(VT_R8, 2, huge));
}
