#include "compat/com/ComApi.h"
#include "compat/com/ComBstr.h"
#include "compat/com/ComError.h"
#include "compat/com/ComPtr.h"
#include "compat/com/IErrorInfo.h"
#include "compat/com/tests/ComTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
inline constexpr CLSID CLSID_Reporter = MakeGuid("7D2C4B6A-1E3F-4A5B-9C8D-0E1F2A3B4C01");

std::string DescriptionOf(IErrorInfo* info)
{
    CComBSTR text;
    EXPECT_EQ(S_OK, info->GetDescription(&text));
    return text.ToUtf8();
}

std::string SourceOf(IErrorInfo* info)
{
    CComBSTR text;
    EXPECT_EQ(S_OK, info->GetSource(&text));
    return text.ToUtf8();
}
} // namespace

TEST(ComErrorInfoTest, EachThreadHasItsOwnSlotAndTakingEmptiesIt)
{
    CComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(S_OK, CreateErrorInfo(&create));
    create->SetDescription(const_cast<LPOLESTR>(u"first"));
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, create.QueryInterface(&info));
    ASSERT_EQ(S_OK, SetErrorInfo(0, info));

    std::thread other(
        []
        {
            CComPtr<IErrorInfo> none;
            EXPECT_EQ(S_FALSE, GetErrorInfo(0, &none));
            EXPECT_FALSE(none);
            // Left set when the thread ends: released with the thread.
            CComPtr<ICreateErrorInfo> abandoned;
            CreateErrorInfo(&abandoned);
            CComPtr<IErrorInfo> abandonedInfo;
            abandoned.QueryInterface(&abandonedInfo);
            SetErrorInfo(0, abandonedInfo);
        });
    other.join();

    CComPtr<IErrorInfo> taken;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &taken));
    EXPECT_EQ(info.Get(), taken.Get());
    EXPECT_EQ("first", DescriptionOf(taken));
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, &taken));
    EXPECT_EQ(E_INVALIDARG, GetErrorInfo(0, nullptr));
}

TEST(ComErrorInfoTest, ReportErrorNamesTheClassByItsProgId)
{
    CScratchRegistry scratch;
    // Without a registered ProgID the source stays empty, and a missing text
    // becomes "Unknown Error".
    EXPECT_EQ(E_INVALIDARG, ReportError(CLSID_Reporter, nullptr, GUID_NULL, E_INVALIDARG));
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    EXPECT_EQ("Unknown Error", DescriptionOf(info));
    EXPECT_EQ("", SourceOf(info));

    CComClassInfo reporter{&CLSID_Reporter, nullptr, "Test.Reporter.3", nullptr, "Free",
                           false,           nullptr, nullptr,           0};
    ASSERT_EQ(S_OK, ComRegisterClass(reporter, "/nonexistent/reporter.so"));
    LPOLESTR progId = nullptr;
    ASSERT_EQ(S_OK, ProgIDFromCLSID(CLSID_Reporter, &progId));
    EXPECT_EQ(std::u16string(u"Test.Reporter.3"), std::u16string(progId));
    CoTaskMemFree(progId);

    ReportError(CLSID_Reporter, u"Access denied.", IUnknown::Iid, STG_E_ACCESSDENIED);
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    EXPECT_EQ("Access denied.", DescriptionOf(info));
    EXPECT_EQ("Test.Reporter.3", SourceOf(info));
    GUID guid{};
    info->GetGUID(&guid);
    EXPECT_EQ(IUnknown::Iid, guid);
}

TEST(ComErrorInfoTest, IssuedErrorsThrowWithTheMessageText)
{
    try
    {
        _com_issue_error(E_POINTER);
        FAIL() << "nothing thrown";
    }
    catch (const _com_error& error)
    {
        EXPECT_EQ(E_POINTER, error.Error());
        EXPECT_STREQ("Invalid pointer", error.ErrorMessage());
    }
}
