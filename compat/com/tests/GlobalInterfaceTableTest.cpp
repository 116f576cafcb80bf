#include "compat/com/ComApi.h"
#include "compat/com/ComPtr.h"
#include "compat/com/IGlobalInterfaceTable.h"
#include "compat/com/tests/ComTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
LONG RefCountOf(IUnknown* object)
{
    object->AddRef();
    return static_cast<LONG>(object->Release());
}
} // namespace

TEST(ComGlobalInterfaceTableTest, HoldsAReferencePerCookie)
{
    CComPtr<IGlobalInterfaceTable> table;
    ASSERT_EQ(S_OK, table.CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER));
    CComPtr<IGlobalInterfaceTable> same;
    ASSERT_EQ(S_OK, same.CoCreateInstance(CLSID_StdGlobalInterfaceTable));
    EXPECT_EQ(table.Get(), same.Get()) << "one table per process";

    CComPtr<ICounted> object = MakeCounted();
    DWORD first = 0;
    DWORD second = 0;
    ASSERT_EQ(S_OK, table->RegisterInterfaceInGlobal(object, ICounted::Iid, &first));
    ASSERT_EQ(S_OK, table->RegisterInterfaceInGlobal(object, ICounted::Iid, &second));
    EXPECT_NE(0u, first);
    EXPECT_NE(first, second);
    EXPECT_EQ(3, RefCountOf(object));

    // Another thread takes the pointer by cookie.
    std::thread worker(
        [&table, first]
        {
            EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
            CComPtr<ICounted> got;
            EXPECT_EQ(S_OK,
                      table->GetInterfaceFromGlobal(first, ICounted::Iid, reinterpret_cast<void**>(&got)));
            EXPECT_EQ(7, got ? got->Tag() : 0);
            got.Release();
            CoUninitialize();
        });
    worker.join();
    EXPECT_EQ(3, RefCountOf(object));

    EXPECT_EQ(S_OK, table->RevokeInterfaceFromGlobal(first));
    EXPECT_EQ(E_INVALIDARG, table->RevokeInterfaceFromGlobal(first));
    void* stale = nullptr;
    EXPECT_EQ(E_INVALIDARG, table->GetInterfaceFromGlobal(first, ICounted::Iid, &stale));
    EXPECT_EQ(nullptr, stale);
    EXPECT_EQ(E_NOINTERFACE, table->GetInterfaceFromGlobal(second, IGlobalInterfaceTable::Iid, &stale));
    EXPECT_EQ(S_OK, table->RevokeInterfaceFromGlobal(second));
    EXPECT_EQ(1, RefCountOf(object));

    DWORD cookie = 5;
    EXPECT_EQ(E_INVALIDARG, table->RegisterInterfaceInGlobal(nullptr, ICounted::Iid, &cookie));
    EXPECT_EQ(0u, cookie) << "a failed registration gives cookie 0";
    EXPECT_EQ(E_NOINTERFACE, table->RegisterInterfaceInGlobal(object, IGlobalInterfaceTable::Iid, &cookie));
    EXPECT_EQ(0u, cookie);
    EXPECT_EQ(1, RefCountOf(object));
}
