#include "shared/system/System.h"

#include "framework/ui_framework/Composite.h"
#include "framework/ui_framework/IApp.h"
#include "framework/ui_framework/IUIController.h"
#include "framework/ui_framework/IUIState.h"
#include "framework/ui_framework/IUIWindow.h"
#include "framework/ui_framework/Identity.h"
#include "framework/ui_framework/Op.h"
#include "framework/ui_framework/RefIdentifiable.h"
#include "shared/platform/IPlatformFileManager.h"
#include "shared/system/Allocator.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/IErrorManager.h"
#include "shared/system/ISettingsManager.h"
#include "shared/system/NewAlloc.h"
#include "shared/system/StoreAlloc.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
class CThing : public CRefIdentifiable
{
public:
    CThing(std::int32_t id, const char* name) : CRefIdentifiable(id, name) {}
};

class CMadeThing : public CRefIdentifiable
{
public:
    CMadeThing() : CRefIdentifiable(8, "Made Thing") {}
};

class CTestOp : public COp
{
public:
    CTestOp() : CRefIdentifiable(500, "Test Op") {}
    HRESULT RunImp() override { return S_OK; }
};

class CTestUIState : public CRefIdentifiable, public CComposite, public virtual IUIState
{
public:
    CTestUIState(std::int32_t id, const char* name) : CRefIdentifiable(id, name) {}
};

class CTestUIController : public CRefIdentifiable, public CComposite, public virtual IUIController
{
public:
    CTestUIController() : CRefIdentifiable(4611, "UI Controller") {}
};

class CTestWindow : public CRefIdentifiable, public virtual IUIWindow
{
public:
    CTestWindow() : CRefIdentifiable(30, "Window") {}
    HRESULT SetParentWindow(IUIWindow* parent) override
    {
        m_parentCalls.push_back(parent);
        return S_OK;
    }
    std::vector<IUIWindow*> m_parentCalls;
};

class CFailingAlloc : public CAllocator
{
public:
    IRefIdentifiable* Allocate() override
    {
        throw NewError<CError>(nullptr, "Test", __LINE__, "Out of things");
    }
};

class CTestSettingsManager : public CRefCounted, public ISettingsManager
{
public:
    IPlatformLock* Lock(std::int32_t) override { return nullptr; }
};

class CTestApp : public IApp
{
};

// Holds its own initialised registry rather than the shared test one: these tests initialise,
// release and replace the registry itself.
class SystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_system = new CSystem();
        SystemSetCurrentRegistry(m_system.Get());
        m_system->Initialize();
        IErrorObserver* observer = &m_observer;
        m_system->GetErrorManager()->SetObserver(observer);
    }
    void TearDown() override { SystemSetCurrentRegistry(nullptr); }

    CRefPtr<IRefIdentifiable> Get(std::int32_t id, const char* name = nullptr)
    {
        return CRefPtr<IRefIdentifiable>(m_system->GetObject(id, name));
    }

    // Declared first so that it outlives the registry's error manager, which points at it.
    CRecordingErrorObserver m_observer;
    CRefPtr<CSystem> m_system;
};

TEST_F(SystemTest, SecondRegistrationOfAnIdIsRefusedAndReportedAndTheFirstStays)
{
    CRefPtr<CThing> first = new CThing(7, "First");
    CRefPtr<CThing> second = new CThing(7, "Second");

    EXPECT_EQ(S_OK, m_system->RegisterObject(first.Get(), nullptr, false));
    EXPECT_EQ(E_FAIL, m_system->RegisterObject(second.Get(), nullptr, false));

    const std::vector<SHandledError> handled = m_observer.Handled();
    ASSERT_EQ(1u, handled.size());
    ASSERT_EQ(2u, handled[0].chain.size());
    EXPECT_EQ("Error registering an object with the system.", handled[0].chain[0]);
    EXPECT_EQ(
        "Error registering object with id: 7 and name: Second.  An object with this id has already been "
        "registered with the system.",
        handled[0].chain[1]);
    EXPECT_EQ("System", handled[0].file);
    EXPECT_EQ(eSeveritySilent, handled[0].severity);
    EXPECT_EQ("Logic.General", handled[0].topic);
    EXPECT_EQ(first.Get(), Get(7).Get());
}

TEST_F(SystemTest, LookupsCompareIdsOnlyNotNames)
{
    CRefPtr<CThing> thing = new CThing(7, "Seven");
    ASSERT_EQ(S_OK, m_system->RegisterObject(thing.Get(), nullptr, false));

    EXPECT_EQ(thing.Get(), Get(7, "Another name").Get());
    EXPECT_EQ(thing.Get(), Get(7).Get());
    const CIdentity identity(7, "Third name");
    EXPECT_EQ(thing.Get(), CRefPtr<IRefIdentifiable>(m_system->GetObject(&identity)).Get());
    EXPECT_EQ(nullptr, Get(8, "Seven").Get());
    EXPECT_EQ(nullptr, m_system->GetObject(static_cast<const IIdentity*>(nullptr)));
}

TEST_F(SystemTest, StoredObjectIsSharedWhileNewAllocatorMakesOneObjectPerLookup)
{
    CRefPtr<CThing> stored = new CThing(7, "Stored");
    ASSERT_EQ(S_OK, m_system->RegisterObject(stored.Get(), nullptr, false));
    const std::int32_t before = stored->GetRefCount();
    {
        CRefPtr<IRefIdentifiable> a = Get(7);
        CRefPtr<IRefIdentifiable> b = Get(7);
        EXPECT_EQ(stored.Get(), a.Get());
        EXPECT_EQ(stored.Get(), b.Get());
        EXPECT_EQ(before + 2, stored->GetRefCount());
    }
    EXPECT_EQ(before, stored->GetRefCount());

    CRefPtr<CNewAlloc<CMadeThing>> allocator = new CNewAlloc<CMadeThing>();
    ASSERT_EQ(S_OK, m_system->RegisterObject(8, "Made Thing", allocator.Get(), false));
    CRefPtr<IRefIdentifiable> a = Get(8);
    CRefPtr<IRefIdentifiable> b = Get(8);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(1, a->GetRefCount());
    EXPECT_EQ(std::string("Made Thing"), a->GetName());
}

TEST_F(SystemTest, RegistryHoldsTheAllocatorGivenAndNamesTheStoreAllocatorAfterTheObject)
{
    CRefPtr<CNewAlloc<CMadeThing>> allocator = new CNewAlloc<CMadeThing>();
    ASSERT_EQ(S_OK, m_system->RegisterObject(8, "Made Thing", allocator.Get(), false));
    EXPECT_EQ(2, allocator->GetRefCount());
    EXPECT_EQ(S_OK, m_system->UnregisterObject(8, "Made Thing"));
    EXPECT_EQ(1, allocator->GetRefCount());

    CRefPtr<CStoreAlloc> store = new CStoreAlloc();
    EXPECT_EQ(CStoreAlloc::kId, store->GetId());
    EXPECT_EQ(nullptr, store->Allocate());
}

TEST_F(SystemTest, GetOpGivesOpsAndLeavesNoReferenceOnAnObjectThatIsNoOp)
{
    CRefPtr<CThing> thing = new CThing(7, "Not an op");
    ASSERT_EQ(S_OK, m_system->RegisterObject(thing.Get(), nullptr, false));
    const std::int32_t before = thing->GetRefCount();
    EXPECT_EQ(nullptr, m_system->GetOp(7, "Not an op"));
    EXPECT_EQ(before, thing->GetRefCount());

    CRefPtr<CNewAlloc<CTestOp>> allocator = new CNewAlloc<CTestOp>();
    ASSERT_EQ(S_OK, m_system->RegisterObject(500, "Test Op", allocator.Get(), false));
    CRefPtr<IOp> op(m_system->GetOp(500, "Test Op"));
    ASSERT_TRUE(op);
    EXPECT_EQ(500, op->GetId());
    EXPECT_EQ(1, op->GetRefCount());
    EXPECT_EQ(nullptr, m_system->GetOp(501, "Missing Op"));
}

TEST_F(SystemTest, FailingAllocatorGivesNullAndIsLogged)
{
    CRefPtr<CFailingAlloc> allocator = new CFailingAlloc();
    ASSERT_EQ(S_OK, m_system->RegisterObject(77, "Failing", allocator.Get(), false));

    EXPECT_EQ(nullptr, Get(77, "Failing").Get());

    const std::vector<SHandledError> handled = m_observer.Handled();
    ASSERT_EQ(1u, handled.size());
    EXPECT_EQ((std::vector<std::string>{"System unable to allocate a registered object.", "Out of things"}),
              handled[0].chain);
}

TEST_F(SystemTest, ConcurrentRegistrationsOfOneIdLetExactlyOneIn)
{
    constexpr int kThreads = 8;
    std::vector<CRefPtr<CThing>> things;
    for (int i = 0; i < kThreads; ++i)
    {
        things.emplace_back(new CThing(99, "Contested"));
    }
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                if (m_system->RegisterObject(things[i].Get(), nullptr, false) == S_OK)
                {
                    ++accepted;
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(1, accepted.load());
    EXPECT_EQ(static_cast<std::size_t>(kThreads - 1), m_observer.Handled().size());
}

TEST_F(SystemTest, RegisteringAnIdAndNameWithoutAllocatorStoresAPlaceholder)
{
    ASSERT_EQ(S_OK, m_system->RegisterObject(9, "Nine", nullptr, false));

    CRefPtr<IRefIdentifiable> first = Get(9);
    CRefPtr<IRefIdentifiable> again = Get(9, "Other");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), again.Get());
    EXPECT_EQ(9, first->GetId());
    EXPECT_EQ(std::string("Nine"), first->GetName());
    EXPECT_EQ(nullptr, dynamic_cast<IOp*>(first.Get()));
}

TEST_F(SystemTest, UnregisteringRemovesTheEntryAndNullOrUnknownObjectsGiveTheNullObjectCode)
{
    CRefPtr<CThing> thing = new CThing(7, "Seven");
    ASSERT_EQ(S_OK, m_system->RegisterObject(thing.Get(), nullptr, false));
    const std::int32_t registered = thing->GetRefCount();

    EXPECT_EQ(kNullObjectGiven, m_system->UnregisterObject(12345, "Never registered"));
    EXPECT_EQ(kNullObjectGiven, m_system->UnregisterObject(static_cast<IIdentity*>(nullptr)));
    EXPECT_EQ(kNullObjectGiven,
              m_system->RegisterObject(static_cast<IRefIdentifiable*>(nullptr), nullptr, false));

    EXPECT_EQ(S_OK, m_system->UnregisterObject(7, "Seven"));
    EXPECT_EQ(nullptr, Get(7).Get());
    EXPECT_EQ(registered - 1, thing->GetRefCount());
    EXPECT_EQ(kNullObjectGiven, m_system->UnregisterObject(7, "Seven"));
    // The id is free again.
    EXPECT_EQ(S_OK, m_system->RegisterObject(thing.Get(), nullptr, false));
}

TEST_F(SystemTest, InitializeCreatesTheServicesOnce)
{
    CRefPtr<IErrorManager> errorManager = m_system->GetErrorManager();
    CRefPtr<ISettingsManager> settingsManager = m_system->GetSettingsManager();
    ASSERT_TRUE(errorManager);
    ASSERT_TRUE(settingsManager);
    EXPECT_TRUE(m_system->GetPlatformFactory());

    m_system->Initialize();

    EXPECT_EQ(errorManager.Get(), m_system->GetErrorManager().Get());
    EXPECT_EQ(settingsManager.Get(), m_system->GetSettingsManager().Get());
    EXPECT_EQ(settingsManager.Get(), SystemGetSettingsManager().Get());
    EXPECT_TRUE(m_system->GetDebugOutput());
}

TEST_F(SystemTest, ServiceSettersCountReferencesAndKeepThemForTheSamePointer)
{
    CRefPtr<CTestSettingsManager> manager = new CTestSettingsManager();
    CRefPtr<CTestSettingsManager> replacement = new CTestSettingsManager();

    m_system->SetSettingsManager(manager.Get());
    EXPECT_EQ(2, manager->GetRefCount());
    m_system->SetSettingsManager(manager.Get());
    EXPECT_EQ(2, manager->GetRefCount());
    EXPECT_EQ(manager.Get(), m_system->GetSettingsManager().Get());

    m_system->SetSettingsManager(replacement.Get());
    EXPECT_EQ(1, manager->GetRefCount());
    EXPECT_EQ(2, replacement->GetRefCount());
    m_system->SetSettingsManager(nullptr);
    EXPECT_EQ(1, replacement->GetRefCount());
    EXPECT_FALSE(m_system->GetSettingsManager());

    CTestApp app;
    m_system->SetApp(&app);
    EXPECT_EQ(&app, m_system->GetApp());
}

TEST_F(SystemTest, DestroyingTheRegistryReleasesServicesAndRegisteredObjects)
{
    CRefPtr<CTestSettingsManager> manager = new CTestSettingsManager();
    CRefPtr<CThing> thing = new CThing(7, "Seven");
    m_system->SetSettingsManager(manager.Get());
    ASSERT_EQ(S_OK, m_system->RegisterObject(thing.Get(), nullptr, false));
    ASSERT_LT(1, thing->GetRefCount());

    SystemSetCurrentRegistry(nullptr);
    m_system.Release();

    EXPECT_EQ(1, manager->GetRefCount());
    EXPECT_EQ(1, thing->GetRefCount());
}

TEST_F(SystemTest, GetObjectByIdAndNameGoesThroughTheModulesCurrentRegistry)
{
    CRefPtr<CThing> thing = new CThing(7, "Seven");
    ASSERT_EQ(S_OK, m_system->RegisterObject(thing.Get(), nullptr, false));

    SystemSetCurrentRegistry(nullptr);
    EXPECT_EQ(nullptr, m_system->GetObject(7, "Seven"));
    EXPECT_EQ(nullptr, m_system->GetOp(7, "Seven"));
    EXPECT_EQ(nullptr, SystemGetObject(7, "Seven"));
    const CIdentity identity(7, "Seven");
    EXPECT_EQ(thing.Get(), CRefPtr<IRefIdentifiable>(m_system->GetObject(&identity)).Get());
}

TEST_F(SystemTest, NewRegistryClearsTheCurrentOneAndRefusesRegistrationUntilInitialized)
{
    CRefPtr<CSystem> fresh = new CSystem();
    EXPECT_FALSE(SystemGetCurrentRegistry());
    // Reports reach the initialised registry's error manager.
    SystemSetCurrentRegistry(m_system.Get());

    CRefPtr<CThing> thing = new CThing(2020 * 3 + 1, "Early");
    EXPECT_EQ(E_FAIL, fresh->RegisterObject(thing.Get(), nullptr, false));
    const std::vector<SHandledError> handled = m_observer.Handled();
    ASSERT_EQ(1u, handled.size());
    ASSERT_EQ(2u, handled[0].chain.size());
    EXPECT_EQ("Error registering an object with the system.", handled[0].chain[0]);
    EXPECT_EQ("Error registering object with id: 6061 and name: Early.  The system has not been initialized.",
              handled[0].chain[1]);

    fresh->Initialize();
    EXPECT_EQ(S_OK, fresh->RegisterObject(thing.Get(), nullptr, false));
    const CIdentity identity(6061, nullptr);
    EXPECT_EQ(thing.Get(), CRefPtr<IRefIdentifiable>(fresh->GetObject(&identity)).Get());
}

TEST(SystemInitializeTest, FailsWithoutACurrentRegistryAndCanBeRepeated)
{
    CRefPtr<CSystem> system = new CSystem();
    try
    {
        system->Initialize();
        FAIL() << "Initialize needs the module's current registry";
    }
    catch (CError* error)
    {
        EXPECT_STREQ("Error initializing the system.", error->GetMessage());
        EXPECT_STREQ("System", error->GetFile());
        ASSERT_NE(nullptr, error->GetInnerError());
        EXPECT_STREQ("Unable to get platform factory", error->GetInnerError()->GetMessage());
        delete error;
    }
    SystemSetCurrentRegistry(system.Get());
    EXPECT_NO_THROW(system->Initialize());
    EXPECT_TRUE(system->GetSettingsManager());
    CRefPtr<CThing> thing = new CThing(3, "Three");
    EXPECT_EQ(S_OK, system->RegisterObject(thing.Get(), nullptr, false));
    SystemSetCurrentRegistry(nullptr);
}

TEST_F(SystemTest, UIStatesJoinAndLeaveTheUIControllerWhenAsked)
{
    CRefPtr<CTestUIController> controller = new CTestUIController();
    m_system->SetUIController(controller.Get());
    CRefPtr<CTestUIState> joining = new CTestUIState(40, "Joining State");
    CRefPtr<CTestUIState> staying = new CTestUIState(41, "Staying Out");
    CRefPtr<CThing> plain = new CThing(42, "Plain");

    ASSERT_EQ(S_OK, m_system->RegisterObject(joining.Get(), nullptr, true));
    ASSERT_EQ(S_OK, m_system->RegisterObject(staying.Get(), nullptr, false));
    ASSERT_EQ(S_OK, m_system->RegisterObject(plain.Get(), nullptr, true));
    ASSERT_EQ(1u, controller->GetChildCount());
    EXPECT_EQ(static_cast<IComposite*>(joining.Get()), controller->GetChild(0));
    EXPECT_EQ(static_cast<IComposite*>(controller.Get()), joining->GetParent());

    EXPECT_EQ(S_OK, m_system->UnregisterObject(40, "Joining State"));
    EXPECT_EQ(0u, controller->GetChildCount());
    EXPECT_EQ(1, joining->GetRefCount());
}

TEST_F(SystemTest, UnregisteredWindowsAreDetachedFromTheirParent)
{
    CRefPtr<CTestWindow> window = new CTestWindow();
    ASSERT_EQ(S_OK, m_system->RegisterObject(window.Get(), nullptr, false));

    EXPECT_EQ(S_OK, m_system->UnregisterObject(static_cast<IIdentity*>(window.Get())));
    ASSERT_EQ(1u, window->m_parentCalls.size());
    EXPECT_EQ(nullptr, window->m_parentCalls[0]);
}

TEST(ConvertElementTypeTest, KeepsTheFourKindsAndMapsEverythingElseToUnknown)
{
    const struct
    {
        std::int32_t given;
        eVXElementType expected;
    } cases[] = {{1, vxFamily},
                 {2, vxScan},
                 {3, vxCurve},
                 {4, vxSurface},
                 {0, vxUnknownElementType},
                 {5, vxUnknownElementType},
                 {-1, vxUnknownElementType}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, ConvertElementType(c.given)) << c.given;
    }
}
} // namespace
