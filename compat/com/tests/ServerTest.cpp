#include "compat/com/ComBstr.h"
#include "compat/com/ComCoClass.h"
#include "compat/com/ComError.h"
#include "compat/com/DispEventSimpleImpl.h"
#include "compat/com/ICatInformation.h"
#include "compat/com/IClassFactory.h"
#include "compat/com/IErrorInfo.h"
#include "compat/com/IGlobalInterfaceTable.h"
#include "compat/com/tests/ComTestSupport.h"
#include "compat/com/tests/server/TestInterfaces.h"
#include "compat/registry/RegistryKey.h"

#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace
{
std::string Lower(REFGUID guid)
{
    return GuidToString(guid, EGuidFormat::BracedLower);
}

std::string DefaultOf(const std::string& path)
{
    CRegistryKey key;
    std::string value = "<missing>";
    if (CRegistryKey::Open(ERegistryHive::ClassesRoot, path, true, key) == ERegistryResult::Success)
    {
        key.GetString("", value);
    }
    return value;
}

bool KeyExists(const std::string& path)
{
    CRegistryKey key;
    return CRegistryKey::Open(ERegistryHive::ClassesRoot, path, true, key) == ERegistryResult::Success;
}

std::string RealPath(const char* path)
{
    char resolved[PATH_MAX];
    return realpath(path, resolved) != nullptr ? std::string(resolved) : std::string();
}

LONG RefCountOf(IUnknown* object)
{
    object->AddRef();
    return static_cast<LONG>(object->Release());
}

// The server's DllCanUnloadNow, asked directly.
HRESULT ServerCanUnloadNow()
{
    void* handle = dlopen(TestServerPath(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
    {
        return E_UNEXPECTED;
    }
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllCanUnloadNow"));
    HRESULT hr = canUnload != nullptr ? canUnload() : E_UNEXPECTED;
    dlclose(handle);
    return hr;
}

inline constexpr CLSID CLSID_Aggregator = MakeGuid("9E8D7C6B-5A49-4382-A1B0-C9D8E7F6A501");

class ORVELLE_API IAggregator : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("9E8D7C6B-5A49-4382-A1B0-C9D8E7F6A502");
    virtual IUnknown* Inner() = 0;

protected:
    ~IAggregator() = default;
};

// An object of this program that aggregates the server's test object.
class CAggregator : public CComObjectRoot,
                    public CComCoClass<CAggregator, &CLSID_Aggregator>,
                    public IAggregator
{
public:
    CComPtr<IUnknown> m_inner;

    using ComMap = CComMap<ComEntry<IAggregator>, ComEntryAggregate<&ITestObject::Iid, &CAggregator::m_inner>,
                           ComEntryAggregate<&IConnectionPointContainer::Iid, &CAggregator::m_inner>>;

    HRESULT FinalConstruct()
    {
        return CoCreateInstance(CLSID_TestObject, GetControllingUnknown(), CLSCTX_INPROC_SERVER,
                                IUnknown::Iid, reinterpret_cast<void**>(&m_inner));
    }
    void FinalRelease() { m_inner.Release(); }
    IUnknown* Inner() override { return m_inner; }
};

class CVtableSink : public CComObjectRoot, public ITestSink
{
public:
    using ComMap = CComMap<ComEntry<ITestSink>>;
    HRESULT OnEvent(LONG tag, LONG sequence, BSTR text) override
    {
        events.push_back(std::to_string(tag) + "." + std::to_string(sequence) + ":" + BstrToUtf8(text));
        return S_OK;
    }
    std::vector<std::string> events;
};

class CDispatchSink : public IDispEventSimpleImpl<1, CDispatchSink, &DIID_ITestEvents>
{
public:
    ~CDispatchSink() { DispEventUnadvise(); }

    static std::span<const CSinkEntry<CDispatchSink>> SinkMap()
    {
        static constexpr CSinkEntry<CDispatchSink> entries[] = {
            SinkEntry<1, &CDispatchSink::OnEvent>(DISPID_TestOnEvent),
            SinkEntry<1, &CDispatchSink::OnDone>(DISPID_TestOnDone),
            SinkEntry<1, &CDispatchSink::Compute>(DISPID_TestCompute),
        };
        return entries;
    }
    HRESULT OnEvent(LONG tag, LONG sequence, BSTR text)
    {
        events.push_back(std::to_string(tag) + "." + std::to_string(sequence) + ":" + BstrToUtf8(text));
        return 100 + sequence;
    }
    LONG OnDone() { return ++done; }
    void Compute(double x, double* result) { *result = x * x; }

    std::vector<std::string> events;
    LONG done = 0;
};
} // namespace

using ComServerTest = CServerTest;

TEST_F(ComServerTest, RegistrationWritesTheClassKeys)
{
    const std::string object = "CLSID\\" + Lower(CLSID_TestObject);
    EXPECT_EQ("TestObject Class", DefaultOf("OrvelleTest.TestObject.1"));
    EXPECT_EQ(Lower(CLSID_TestObject), DefaultOf("OrvelleTest.TestObject.1\\CLSID"));
    EXPECT_EQ("TestObject Class", DefaultOf("OrvelleTest.TestObject"));
    EXPECT_EQ("OrvelleTest.TestObject.1", DefaultOf("OrvelleTest.TestObject\\CurVer"));
    EXPECT_EQ(Lower(CLSID_TestObject), DefaultOf("OrvelleTest.TestObject\\CLSID"));
    EXPECT_EQ("TestObject Class", DefaultOf(object));
    EXPECT_EQ("OrvelleTest.TestObject.1", DefaultOf(object + "\\ProgID"));
    EXPECT_EQ("OrvelleTest.TestObject", DefaultOf(object + "\\VersionIndependentProgID"));
    EXPECT_EQ(RealPath(TestServerPath()), DefaultOf(object + "\\InprocServer32"));
    EXPECT_EQ(Lower(LIBID_TestServer), DefaultOf(object + "\\TypeLib"));
    EXPECT_TRUE(KeyExists(object + "\\Implemented Categories\\" + Lower(CATID_TestExporters)));
    EXPECT_FALSE(KeyExists(object + "\\Programmable"));

    CRegistryKey server;
    std::string threading;
    ASSERT_EQ(ERegistryResult::Success,
              CRegistryKey::Open(ERegistryHive::ClassesRoot, object + "\\InprocServer32", true, server));
    ASSERT_EQ(ERegistryResult::Success, server.GetString("ThreadingModel", threading));
    EXPECT_EQ("Both", threading);

    const std::string other = "CLSID\\" + Lower(CLSID_TestOther);
    EXPECT_TRUE(KeyExists(other + "\\Programmable"));
    EXPECT_EQ("OrvelleTest.TestOther.2", DefaultOf("OrvelleTest.TestOther\\CurVer"));
    EXPECT_TRUE(KeyExists("CLSID\\" + Lower(CLSID_TestFailing) + "\\InprocServer32"));

    // Registering again replaces the class key whole.
    CRegistryKey stray;
    ASSERT_EQ(ERegistryResult::Success,
              CRegistryKey::Create(ERegistryHive::ClassesRoot, object + "\\Stray", stray));
    ASSERT_EQ(ERegistryResult::Success,
              CRegistryKey::Create(ERegistryHive::ClassesRoot, "OrvelleTest.TestObject\\Foreign", stray));
    ASSERT_EQ(S_OK, ComRegisterServerLibrary(TestServerPath()));
    EXPECT_FALSE(KeyExists(object + "\\Stray"));

    ASSERT_EQ(S_OK, ComUnregisterServerLibrary(TestServerPath()));
    EXPECT_FALSE(KeyExists(object));
    EXPECT_FALSE(KeyExists(other));
    EXPECT_FALSE(KeyExists("OrvelleTest.TestObject.1"));
    EXPECT_FALSE(KeyExists("OrvelleTest.TestOther"));
    EXPECT_TRUE(KeyExists("CLSID")) << "the CLSID key itself stays";
    EXPECT_TRUE(KeyExists("OrvelleTest.TestObject\\Foreign")) << "keys of other origin stay";
    EXPECT_FALSE(KeyExists("OrvelleTest.TestObject\\CurVer"));
}

TEST_F(ComServerTest, RegistersTheLibraryPathUnchanged)
{
    std::filesystem::path folder = std::filesystem::path(m_scratch->Folder()) / "it's here";
    std::filesystem::create_directories(folder);
    std::filesystem::path copy = folder / "server.so";
    std::filesystem::copy_file(TestServerPath(), copy);
    ASSERT_EQ(S_OK, ComRegisterServerLibrary(copy.c_str()));
    EXPECT_EQ(copy.string(), DefaultOf("CLSID\\" + Lower(CLSID_TestObject) + "\\InprocServer32"));

    CComPtr<ITestObject> object;
    ASSERT_EQ(S_OK, object.CoCreateInstance(CLSID_TestObject));
    EXPECT_EQ(S_OK, object->Add(1));
}

TEST_F(ComServerTest, CreatesByClassIdAndProgIdAndAnswersQueries)
{
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"OrvelleTest.TestObject", &clsid));
    EXPECT_EQ(CLSID_TestObject, clsid);
    ASSERT_EQ(S_OK, CLSIDFromString(u"OrvelleTest.TestOther.2", &clsid));
    EXPECT_EQ(CLSID_TestOther, clsid);

    CComPtr<ITestObject> object;
    ASSERT_EQ(S_OK, object.CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER));
    EXPECT_EQ(1, RefCountOf(object));
    object->Add(40);
    object->Add(2);
    LONG value = 0;
    ASSERT_EQ(S_OK, object->get_Value(&value));
    EXPECT_EQ(42, value);
    EXPECT_EQ(1, ServerLiveObjects());

    // The dual interface also answers through IDispatch, by its table.
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, object.QueryInterface(&dispatch));
    EXPECT_EQ(static_cast<IDispatch*>(object.Get()), dispatch.Get());
    CComVariant amount(std::int32_t{8});
    DISPPARAMS params{&amount, nullptr, 1, 0};
    ASSERT_EQ(S_OK, dispatch->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                                     nullptr, nullptr));
    CComVariant result;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(S_OK, dispatch->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                                     nullptr, nullptr));
    EXPECT_EQ(50, result.lVal);

    CComPtr<ITestOther> notThere;
    EXPECT_EQ(E_NOINTERFACE, object.QueryInterface(&notThere));

    CComPtr<ITestOther> other;
    ASSERT_EQ(S_OK, other.CoCreateInstance(CLSID_TestOther));
    CComBSTR name;
    ASSERT_EQ(S_OK, other->GetName(&name));
    EXPECT_EQ("other", name.ToUtf8());
    EXPECT_EQ(2, ServerLiveObjects());

    EXPECT_EQ(E_ABORT, CoCreateInstance(CLSID_TestFailing, nullptr, CLSCTX_ALL, ITestOther::Iid,
                                        reinterpret_cast<void**>(&notThere)));
    EXPECT_EQ(2, ServerLiveObjects()) << "a failed construction leaves nothing alive";
}

TEST_F(ComServerTest, IsAggregatedByAnObjectOfAnotherModule)
{
    CComPtr<IAggregator> outer;
    ASSERT_EQ(S_OK, CAggregator::CreateInstance(&outer));
    EXPECT_EQ(1, ServerLiveObjects());

    CComPtr<ITestObject> inner;
    ASSERT_EQ(S_OK, outer.QueryInterface(&inner));
    EXPECT_EQ(2, RefCountOf(outer)) << "references to the inner interface count on the outer object";
    inner->Add(3);

    CComPtr<IUnknown> identityFromInner;
    CComPtr<IUnknown> identityFromOuter;
    ASSERT_EQ(S_OK, inner.QueryInterface(&identityFromInner));
    ASSERT_EQ(S_OK, outer.QueryInterface(&identityFromOuter));
    EXPECT_EQ(identityFromOuter.Get(), identityFromInner.Get());
    CComPtr<IAggregator> back;
    EXPECT_EQ(S_OK, inner.QueryInterface(&back));
    EXPECT_EQ(outer.Get(), back.Get());
    CComPtr<ISupportErrorInfo> hidden;
    EXPECT_EQ(E_NOINTERFACE, inner.QueryInterface(&hidden)) << "the outer object decides what it exposes";

    // The connection points of the inner object hand back the outer container.
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, outer.QueryInterface(&container));
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(ITestSink::Iid, &point));
    CComPtr<IConnectionPointContainer> fromPoint;
    ASSERT_EQ(S_OK, point->GetConnectionPointContainer(&fromPoint));
    CComPtr<IUnknown> pointOwner;
    fromPoint.QueryInterface(&pointOwner);
    EXPECT_EQ(identityFromOuter.Get(), pointOwner.Get());

    void* refused = nullptr;
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CoCreateInstance(CLSID_TestObject, outer, CLSCTX_INPROC_SERVER, ITestObject::Iid, &refused));
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CoCreateInstance(CLSID_TestOther, outer, CLSCTX_INPROC_SERVER, IUnknown::Iid, &refused));
    EXPECT_EQ(nullptr, refused);
}

TEST_F(ComServerTest, FiresEventsToVtableAndDispatchSinks)
{
    CComPtr<ITestObject> object;
    ASSERT_EQ(S_OK, object.CoCreateInstance(CLSID_TestObject));
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, object.QueryInterface(&container));
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(ITestSink::Iid, &point));

    CComObject<CVtableSink>* vtableSink = nullptr;
    ASSERT_EQ(S_OK, CComObject<CVtableSink>::CreateInstance(&vtableSink));
    CComPtr<ITestSink> vtableHolder(vtableSink);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(vtableHolder, &cookie));
    EXPECT_EQ(1u, cookie);

    CDispatchSink dispatchSink;
    ASSERT_EQ(S_OK, dispatchSink.DispEventAdvise(object));

    CComBSTR text(u"pan 1");
    LONG result = 0;
    ASSERT_EQ(S_OK, object->Fire(4, 0, text, &result));
    ASSERT_EQ(S_OK, object->Fire(4, 1, text, &result));
    EXPECT_EQ(101, result) << "what the dispatch sink returned";
    EXPECT_EQ((std::vector<std::string>{"4.0:pan 1", "4.1:pan 1"}), vtableSink->events);
    EXPECT_EQ((std::vector<std::string>{"4.0:pan 1", "4.1:pan 1"}), dispatchSink.events);

    ASSERT_EQ(S_OK, object->FireDone(&result));
    EXPECT_EQ(1, result);
    double squared = 0;
    ASSERT_EQ(S_OK, object->Compute(1.5, &squared));
    EXPECT_EQ(2.25, squared);

    ASSERT_EQ(S_OK, point->Unadvise(cookie));
    EXPECT_EQ(1, RefCountOf(vtableHolder)) << "the source let go of the sink";
    ASSERT_EQ(S_OK, dispatchSink.DispEventUnadvise());
    object->Fire(4, 2, text, &result);
    EXPECT_EQ(2u, vtableSink->events.size());
    EXPECT_EQ(2u, dispatchSink.events.size());
}

TEST_F(ComServerTest, PassesAPointerToAnotherThreadThroughTheGlobalTable)
{
    CComPtr<ITestObject> object;
    ASSERT_EQ(S_OK, object.CoCreateInstance(CLSID_TestObject));
    CComPtr<IGlobalInterfaceTable> table;
    ASSERT_EQ(S_OK, table.CoCreateInstance(CLSID_StdGlobalInterfaceTable));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, table->RegisterInterfaceInGlobal(object, ITestObject::Iid, &cookie));

    std::thread worker(
        [&table, cookie]
        {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            CComPtr<ITestObject> there;
            EXPECT_EQ(S_OK, table->GetInterfaceFromGlobal(cookie, ITestObject::Iid,
                                                          reinterpret_cast<void**>(&there)));
            if (there)
            {
                there->Add(5);
            }
            there.Release();
            CoUninitialize();
        });
    worker.join();

    LONG value = 0;
    object->get_Value(&value);
    EXPECT_EQ(5, value);
    EXPECT_EQ(S_OK, table->RevokeInterfaceFromGlobal(cookie));
    EXPECT_EQ(1, RefCountOf(object));
}

TEST_F(ComServerTest, ReportsErrorsThroughErrorInformation)
{
    CComPtr<ITestObject> object;
    ASSERT_EQ(S_OK, object.CoCreateInstance(CLSID_TestObject));
    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(S_OK, object.QueryInterface(&support));
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(ITestObject::Iid));
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IDispatch::Iid));

    CComBSTR text(u"Scan key too long.");
    EXPECT_EQ(E_INVALIDARG, object->Fail(text));
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    CComBSTR description;
    CComBSTR source;
    info->GetDescription(&description);
    info->GetSource(&source);
    EXPECT_EQ("Scan key too long.", description.ToUtf8());
    EXPECT_EQ("OrvelleTest.TestObject.1", source.ToUtf8());

    EXPECT_EQ(E_INVALIDARG, object->Fail(text));
    try
    {
        _com_issue_errorex(E_INVALIDARG, object, ITestObject::Iid);
        FAIL() << "nothing thrown";
    }
    catch (const _com_error& error)
    {
        EXPECT_EQ(E_INVALIDARG, error.Error());
        EXPECT_EQ("Scan key too long.", error.Description());
        EXPECT_STREQ("The parameter is incorrect.", error.ErrorMessage());
    }
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, &info)) << "the error information was taken";
}

TEST_F(ComServerTest, UnloadsOnlyWhenItsLockCountAllows)
{
    CComPtr<ITestObject> object;
    ASSERT_EQ(S_OK, object.CoCreateInstance(CLSID_TestObject));
    EXPECT_EQ(S_FALSE, ServerCanUnloadNow()) << "a live object";
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_TRUE(ServerLoaded());
    object.Release();

    CComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::Iid,
                                     reinterpret_cast<void**>(&factory)));
    CComPtr<IClassFactory> second;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::Iid,
                                     reinterpret_cast<void**>(&second)));
    EXPECT_EQ(factory.Get(), second.Get()) << "one class object per class";
    second.Release();
    EXPECT_EQ(S_FALSE, ServerCanUnloadNow()) << "a class object held by a client";
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_TRUE(ServerLoaded());

    ASSERT_EQ(S_OK, factory->LockServer(1));
    CComPtr<IClassFactory> keep = factory;
    factory.Release();
    keep.Release();
    EXPECT_EQ(S_FALSE, ServerCanUnloadNow()) << "a server lock";
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::Iid,
                                     reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, factory->LockServer(0));
    factory.Release();
    EXPECT_EQ(S_OK, ServerCanUnloadNow()) << "the cached class object alone does not count";

    // With a delay, the library goes only when it was unused for that long.
    CoFreeUnusedLibrariesEx(60000, 0);
    EXPECT_TRUE(ServerLoaded());
    CoFreeUnusedLibrariesEx(60000, 0);
    EXPECT_TRUE(ServerLoaded());
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_FALSE(ServerLoaded());

    // And it loads again on demand.
    ASSERT_EQ(S_OK, object.CoCreateInstance(CLSID_TestObject));
    EXPECT_TRUE(ServerLoaded());
}

TEST_F(ComServerTest, FindsTheClassesOfACategory)
{
    CComPtr<ICatInformation> information;
    ASSERT_EQ(S_OK, information.CoCreateInstance(CLSID_StdComponentCategoriesMgr));
    CComPtr<IEnumCLSID> classes;
    ASSERT_EQ(S_OK, information->EnumClassesOfCategories(1, &CATID_TestExporters, static_cast<ULONG>(-1),
                                                         nullptr, &classes));
    CLSID found[4]{};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, classes->Next(4, found, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_EQ(CLSID_TestObject, found[0]);
    EXPECT_EQ(S_OK, information->IsClassOfCategories(CLSID_TestObject, 1, &CATID_TestExporters, 0, nullptr));
    EXPECT_EQ(S_FALSE,
              information->IsClassOfCategories(CLSID_TestOther, 1, &CATID_TestExporters, 0, nullptr));

    // Required categories: a class that needs one the caller does not offer is left out.
    CComPtr<ICatRegister> registrar;
    ASSERT_EQ(S_OK, information.QueryInterface(&registrar));
    constexpr CATID kNeeded = MakeGuid("6F1C3B0E-2D4A-4E8B-9C61-0A7D5E3F2B31");
    ASSERT_EQ(S_OK, registrar->RegisterClassImplCategories(CLSID_TestOther, 1, &CATID_TestExporters));
    ASSERT_EQ(S_OK, registrar->RegisterClassReqCategories(CLSID_TestOther, 1, &kNeeded));
    classes.Release();
    ASSERT_EQ(S_OK, information->EnumClassesOfCategories(1, &CATID_TestExporters, 0, nullptr, &classes));
    EXPECT_EQ(S_FALSE, classes->Next(4, found, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_EQ(CLSID_TestObject, found[0]);
    classes.Release();
    ASSERT_EQ(S_OK, information->EnumClassesOfCategories(1, &CATID_TestExporters, 1, &kNeeded, &classes));
    EXPECT_EQ(S_FALSE, classes->Next(4, found, &fetched));
    EXPECT_EQ(2u, fetched);

    CATEGORYINFO description{};
    description.catid = CATID_TestExporters;
    description.lcid = 0x409;
    std::u16string text = u"Test exporters";
    std::copy(text.begin(), text.end(), description.szDescription);
    ASSERT_EQ(S_OK, registrar->RegisterCategories(1, &description));
    LPOLESTR read = nullptr;
    ASSERT_EQ(S_OK, information->GetCategoryDesc(CATID_TestExporters, 0x409, &read));
    EXPECT_EQ(text, std::u16string(read));
    CoTaskMemFree(read);
    EXPECT_EQ(CAT_E_CATIDNOEXIST, information->GetCategoryDesc(kNeeded, 0x409, &read));
    EXPECT_EQ(E_INVALIDARG, information->EnumClassesOfCategories(0, nullptr, 0, nullptr, &classes));
}

TEST(ComServerLibraryTest, ExportsOnlyTheFourEntryPoints)
{
    std::string command = std::string("nm -D --defined-only '") + TestServerPath() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::set<std::string> functions;
    int lines = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
    {
        ++lines;
        char address[64];
        char type = 0;
        char name[512];
        if (std::sscanf(line, "%63s %c %511s", address, &type, name) == 3 &&
            (type == 'T' || type == 'W' || type == 'i'))
        {
            functions.insert(name);
        }
    }
    pclose(pipe);
    if (lines == 0)
    {
        GTEST_SKIP() << "nm is not available";
    }
    EXPECT_EQ((std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                     "DllUnregisterServer"}),
              functions);
}
