#include "compat/com/ComError.h"
#include "compat/com/HResult.h"

#include <gtest/gtest.h>

TEST(ComErrorTest, CodesHaveTheirStandardValues)
{
    struct SCase
    {
        HRESULT code;
        std::uint32_t value;
    } cases[] = {
        {E_NOTIMPL, 0x80004001u},
        {E_POINTER, 0x80004003u},
        {E_FAIL, 0x80004005u},
        {E_PENDING, 0x8000000Au},
        {E_OUTOFMEMORY, 0x8007000Eu},
        {E_INVALIDARG, 0x80070057u},
        {CLASS_E_NOAGGREGATION, 0x80040110u},
        {CLASS_E_CLASSNOTAVAILABLE, 0x80040111u},
        {REGDB_E_CLASSNOTREG, 0x80040154u},
        {CONNECT_E_NOCONNECTION, 0x80040200u},
        {CONNECT_E_ADVISELIMIT, 0x80040201u},
        {CONNECT_E_CANNOTCONNECT, 0x80040202u},
        {DISP_E_EXCEPTION, 0x80020009u},
        {STRSAFE_E_INSUFFICIENT_BUFFER, 0x8007007Au},
        {STG_E_FILENOTFOUND, 0x80030002u},
        {STG_E_ACCESSDENIED, 0x80030005u},
        {STG_E_INVALIDNAME, 0x800300FCu},
        {STG_E_REVERTED, 0x80030102u},
        {RPC_E_CHANGED_MODE, 0x80010106u},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(c.value, static_cast<std::uint32_t>(c.code));
    }
    EXPECT_EQ(E_ACCESSDENIED, HRESULT_FROM_WIN32(5));
    EXPECT_EQ(S_OK, HRESULT_FROM_WIN32(0));
    EXPECT_EQ(HRESULT_MOD_NOT_FOUND, HRESULT_FROM_WIN32(126));
    // Traces print HRESULTs as signed decimals.
    EXPECT_EQ(-2147155964, MakeHResult(0x80050004u));
}

TEST(ComErrorTest, CarriesTheCodesMessageText)
{
    EXPECT_STREQ("Invalid pointer", _com_error(E_POINTER).ErrorMessage());
    EXPECT_STREQ("Class not registered", _com_error(REGDB_E_CLASSNOTREG).ErrorMessage());
    EXPECT_STREQ("IDispatch error #65023", _com_error(MakeHResult(0x8004FFFFu)).ErrorMessage());
    EXPECT_STREQ("Unknown error 0x80050004", _com_error(MakeHResult(0x80050004u)).ErrorMessage());
    _com_error error(E_INVALIDARG, "Scan key too long.");
    EXPECT_EQ(E_INVALIDARG, error.Error());
    EXPECT_EQ("Scan key too long.", error.Description());
}
