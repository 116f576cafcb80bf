#include "components/vxmodel/IErrorImpl.h"
#include "compat/com/ComApi.h"
#include "compat/com/ComBstr.h"
#include "compat/com/ComClassFactory.h"
#include "compat/com/IErrorInfo.h"
#include "compat/registry/tests/ScratchRegistry.h"
#include "components/vxmodel/Model.h"
#include "components/vxmodel/tests/ModelTestSupport.h"

#include <gtest/gtest.h>
#include <optional>

namespace
{
// The description and source of the thread's error information, or nothing when none is set.
struct SRecorded
{
    std::string description;
    std::string source;
};

std::optional<SRecorded> TakeErrorInfo()
{
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info)
    {
        return std::nullopt;
    }
    CComBSTR description;
    CComBSTR source;
    info->GetDescription(&description);
    info->GetSource(&source);
    return SRecorded{BstrToUtf8(description), BstrToUtf8(source)};
}

struct STranslateCase
{
    HRESULT code;
    const char* description; // null: nothing recorded
};

class IErrorImplTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<CScratchRegistry>();
        // The class's ProgID, as registration writes it: the source of every recorded error.
        ASSERT_EQ(S_OK, ComRegisterClass(ComClass<CModel>({.progId = "VXModel.Model.2"}), "/opt/VXModel.so"));
        m_model = MakeModel();
    }

    std::unique_ptr<CScratchRegistry> m_scratch;
    CComPtr<IModel> m_model;
};

TEST_F(IErrorImplTest, TranslateErrorRecordsTheStoreDescriptionAndKeepsTheCode)
{
    const STranslateCase cases[] = {
        {S_OK, nullptr},
        {S_FALSE, nullptr},
        {E_UNEXPECTED, "Unexpected error."},
        {E_NOTIMPL, "Not implemented."},
        {E_OUTOFMEMORY, "Out of memory."},
        {E_INVALIDARG, "Invalid argument."},
        {E_NOINTERFACE, "No interface."},
        {E_POINTER, "Invalid pointer."},
        {E_HANDLE, "Invalid handle."},
        {E_ABORT, "Operation aborted."},
        {E_FAIL, "Unspecified error."},
        {E_ACCESSDENIED, "Access denied."},
        {E_PENDING, "Pending."},
        {STG_E_ACCESSDENIED, "Access denied."},
        {STG_E_FILENOTFOUND, "File not found."},
        {STG_E_FILEALREADYEXISTS, "File already exists."},
        {STG_E_INSUFFICIENTMEMORY, "Out of memory."},
        {STG_E_INVALIDNAME, "Invalid name."},
        {STG_E_INVALIDPOINTER, "Invalid pointer."},
        {STG_E_INVALIDPARAMETER, "Invalid argument."},
        {STG_E_REVERTED, "Reverted."},
        {STG_E_TOOMANYOPENFILES, "Too many open files."},
        // Store codes and other failures pass through with nothing recorded.
        {vxErrorStreamReadError, nullptr},
        {vxErrorInvalidPointer, nullptr},
        {vxErrorUnexpected, nullptr},
        {STG_E_SHAREVIOLATION, nullptr},
        {CONNECT_E_NOCONNECTION, nullptr},
    };
    CModel* model = ModelObject(m_model);
    for (const STranslateCase& c : cases)
    {
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(c.code, model->TranslateError(c.code)) << std::hex << c.code;
        std::optional<SRecorded> recorded = TakeErrorInfo();
        if (c.description == nullptr)
        {
            EXPECT_FALSE(recorded.has_value()) << std::hex << c.code;
            continue;
        }
        ASSERT_TRUE(recorded.has_value()) << std::hex << c.code;
        EXPECT_EQ(c.description, recorded->description);
        EXPECT_EQ("VXModel.Model.2", recorded->source);
    }
}

TEST_F(IErrorImplTest, SetModelErrorRecordsOnlyFailures)
{
    CModel* model = ModelObject(m_model);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(S_FALSE, model->SetModelError(u"vxErrorInvalidGUID", S_FALSE));
    EXPECT_FALSE(TakeErrorInfo().has_value());

    EXPECT_EQ(vxErrorInvalidGUID, model->SetModelError(u"vxErrorInvalidGUID", vxErrorInvalidGUID));
    EXPECT_EQ("Invalid guid.", TakeErrorInfo().value().description);

    // A name the store does not know still records the error, without a description of its own.
    EXPECT_EQ(E_FAIL, model->SetModelError(u"vxErrorNoSuchThing", E_FAIL));
    EXPECT_EQ("Unknown Error", TakeErrorInfo().value().description);
}

TEST(LookupDescription, FindsTheDescriptionOfEachNamedConstant)
{
    struct SCase
    {
        const OLECHAR* name;
        HRESULT result;
        const char* description;
    };
    const SCase cases[] = {
        {u"vxErrorUnexpected", S_OK, "Unexpected error."},
        {u"vxErrorUnsupportedFile", S_OK, "Unsupported .scn file."},
        {u"vxError64", S_OK, "64-bit error"},
        {u"vxerrorunexpected", TYPE_E_ELEMENTNOTFOUND, ""},
        {u"", TYPE_E_ELEMENTNOTFOUND, ""},
        {nullptr, TYPE_E_ELEMENTNOTFOUND, ""},
    };
    for (const SCase& c : cases)
    {
        CComBSTR description;
        EXPECT_EQ(c.result, LookupDescription(c.name, &description));
        EXPECT_EQ(c.description, BstrToUtf8(description));
    }
    EXPECT_EQ(E_POINTER, LookupDescription(u"vxError64", nullptr));
}
} // namespace
