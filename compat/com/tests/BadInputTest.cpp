#include "compat/com/IClassFactory.h"
#include "compat/com/IConnectionPoint.h"
#include "compat/com/tests/ComTestSupport.h"
#include "compat/com/tests/server/TestInterfaces.h"
#include "compat/registry/RegistryKey.h"
#include "compat/registry/RegistryStore.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace
{
inline constexpr CLSID CLSID_Elsewhere = MakeGuid("2A3B4C5D-6E7F-4A8B-9C0D-1E2F3A4B5C01");

// Points CLSID_Elsewhere's InprocServer32 at `path`, as written.
void PointElsewhereAt(const std::string& path)
{
    CRegistryKey key;
    ASSERT_EQ(ERegistryResult::Success,
              CRegistryKey::Create(ERegistryHive::ClassesRoot,
                                   "CLSID\\" + GuidToString(CLSID_Elsewhere) + "\\InprocServer32", key));
    ASSERT_EQ(ERegistryResult::Success, key.SetString("", path));
}

HRESULT CreateElsewhere()
{
    void* object = reinterpret_cast<void*>(1);
    HRESULT hr = CoCreateInstance(CLSID_Elsewhere, nullptr, CLSCTX_INPROC_SERVER, IUnknown::Iid, &object);
    EXPECT_EQ(nullptr, object) << "a failure leaves the out-pointer null";
    return hr;
}
} // namespace

using ComBadInputTest = CServerTest;

TEST_F(ComBadInputTest, UnknownClassesAndInterfaces)
{
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CreateElsewhere());

    // Registered to the test server, which does not serve it.
    PointElsewhereAt(TestServerPath());
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, CreateElsewhere());

    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE,
              CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, CLSID_Elsewhere, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(0, ServerLiveObjects()) << "the object whose interface was missing is gone";

    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_LOCAL_SERVER, IUnknown::Iid, &object))
        << "only in-process servers exist";

    CLSID clsid{};
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(u"No.Such.Class", &clsid));
    LPOLESTR progId = nullptr;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, ProgIDFromCLSID(CLSID_TestUnknown, &progId));
    EXPECT_EQ(nullptr, progId);
}

TEST_F(ComBadInputTest, EntriesPointingAtNoUsableLibrary)
{
    PointElsewhereAt(m_scratch->Folder() + "/missing.so");
    EXPECT_EQ(HRESULT_MOD_NOT_FOUND, CreateElsewhere());

    const std::string broken = m_scratch->Folder() + "/broken.so";
    std::ofstream(broken) << "not a shared library";
    PointElsewhereAt(broken);
    EXPECT_EQ(HRESULT_BAD_EXE_FORMAT, CreateElsewhere());

    PointElsewhereAt(NoExportsPath());
    EXPECT_EQ(CO_E_ERRORINDLL, CreateElsewhere());

    PointElsewhereAt("relative/server.so");
    EXPECT_EQ(CO_E_DLLNOTFOUND, CreateElsewhere());
    PointElsewhereAt("");
    EXPECT_EQ(CO_E_DLLNOTFOUND, CreateElsewhere());

    EXPECT_EQ(HRESULT_MOD_NOT_FOUND, ComRegisterServerLibrary((m_scratch->Folder() + "/missing.so").c_str()));
    EXPECT_EQ(HRESULT_BAD_EXE_FORMAT, ComRegisterServerLibrary(broken.c_str()));
    EXPECT_EQ(CO_E_ERRORINDLL, ComRegisterServerLibrary(NoExportsPath()));
    EXPECT_EQ(E_INVALIDARG, ComRegisterServerLibrary("relative.so"));
}

TEST_F(ComBadInputTest, NullOutPointers)
{
    EXPECT_EQ(E_POINTER, CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IUnknown::Iid, nullptr));
    EXPECT_EQ(E_POINTER,
              CoGetClassObject(CLSID_TestObject, CLSCTX_ALL, nullptr, IClassFactory::Iid, nullptr));

    CComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TestObject, CLSCTX_ALL, nullptr, IClassFactory::Iid,
                                     reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IUnknown::Iid, nullptr));
    EXPECT_EQ(E_POINTER, factory->QueryInterface(IUnknown::Iid, nullptr));

    CComPtr<ITestObject> object;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, ITestObject::Iid, reinterpret_cast<void**>(&object)));
    EXPECT_EQ(E_POINTER, object->QueryInterface(IUnknown::Iid, nullptr));
    EXPECT_EQ(E_POINTER, object->get_Value(nullptr));
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, object.QueryInterface(&container));
    EXPECT_EQ(E_POINTER, container->FindConnectionPoint(ITestSink::Iid, nullptr));
    EXPECT_EQ(E_POINTER, container->EnumConnectionPoints(nullptr));
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(ITestSink::Iid, &point));
    EXPECT_EQ(E_POINTER, point->EnumConnections(nullptr));
    EXPECT_EQ(E_POINTER, point->GetConnectionInterface(nullptr));

    EXPECT_EQ(E_INVALIDARG, ProgIDFromCLSID(CLSID_TestObject, nullptr));
    EXPECT_EQ(E_INVALIDARG, CLSIDFromProgID(u"OrvelleTest.TestObject", nullptr));
}

TEST_F(ComBadInputTest, DamagedClassHive)
{
    const std::string hive = CRegistryStore::HiveFile(ERegistryHive::ClassesRoot);
    std::ofstream(hive, std::ios::trunc) << "garbage\n";
    // The runtime keeps its own copy of the store, which reports to standard error.
    testing::internal::CaptureStderr();
    {
        // The last good copy of the registrations stands in for the damaged hive.
        CComPtr<IUnknown> object;
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IUnknown::Iid,
                                         reinterpret_cast<void**>(&object)));
        EXPECT_EQ(S_OK, ComRegisterServerLibrary(TestServerPath()));
    }
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, reports.find("registry: the hive file " + hive + " is damaged")) << reports;

    // A class hive that cannot be read at all still fails.
    std::filesystem::remove(hive);
    std::filesystem::create_directory(hive);
    void* object = nullptr;
    EXPECT_EQ(REGDB_E_READREGDB,
              CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IUnknown::Iid, &object));
    EXPECT_EQ(HRESULT_FROM_WIN32(1009), ComRegisterServerLibrary(TestServerPath()))
        << "registration never replaces what it cannot read";
}
