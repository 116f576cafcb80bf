#include "compat/com/ComApi.h"
#include "compat/com/ComBstr.h"
#include "compat/com/ComPtr.h"
#include "compat/com/IClassFactory.h"
#include "compat/registry/RegistryKey.h"
#include "compat/registry/tests/ScratchRegistry.h"
#include "components/vxmodel/ICurve.h"
#include "components/vxmodel/ICurves.h"
#include "components/vxmodel/IGeometry.h"
#include "components/vxmodel/IModel.h"
#include "components/vxmodel/ISurface.h"
#include "components/vxmodel/ISurfaces.h"
#include "components/vxmodel/VXModelAccess.h"
#include "components/vxmodel/tests/ModelTestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace
{
const char* ServerPath()
{
    return ORVELLE_VXMODEL_SERVER;
}

// Calls one of the server's exports on the copy the COM runtime has loaded.
template <class F, class... Args> HRESULT CallServer(const char* name, Args... args)
{
    void* handle = dlopen(ServerPath(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
    {
        return E_UNEXPECTED;
    }
    auto function = reinterpret_cast<F*>(dlsym(handle, name));
    HRESULT hr = function != nullptr ? function(args...) : E_UNEXPECTED;
    dlclose(handle);
    return hr;
}

HRESULT ServerCanUnloadNow()
{
    return CallServer<HRESULT()>("DllCanUnloadNow");
}

std::string ClassValue(const std::string& path, const std::string& name = "")
{
    CRegistryKey key;
    std::string value = "<missing>";
    if (CRegistryKey::Open(ERegistryHive::ClassesRoot, path, true, key) == ERegistryResult::Success)
    {
        key.GetString(name, value);
    }
    return value;
}

const std::string kModelKey = "CLSID\\{b7f56c35-ea98-40da-a3fe-94d1242af902}";

class VXModelServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<CScratchRegistry>();
        ASSERT_EQ(S_OK, ComRegisterServerLibrary(ServerPath()));
    }
    void TearDown() override
    {
        CoFreeUnusedLibrariesEx(0, 0);
        m_scratch.reset();
    }

    std::unique_ptr<CScratchRegistry> m_scratch;
};

TEST_F(VXModelServerTest, RegistersTheModelClass)
{
    const std::pair<std::string, std::string> expected[] = {
        {"VXModel.Model\\CurVer", "VXModel.Model.2"},
        {"VXModel.Model.2\\CLSID", "{b7f56c35-ea98-40da-a3fe-94d1242af902}"},
        {kModelKey, "Model Class"},
        {kModelKey + "\\ProgID", "VXModel.Model.2"},
        {kModelKey + "\\VersionIndependentProgID", "VXModel.Model"},
        {kModelKey + "\\TypeLib", "{81250bd0-bc91-493d-8212-f036a21d4b2a}"},
    };
    for (const auto& [path, value] : expected)
    {
        EXPECT_EQ(value, ClassValue(path)) << path;
    }
    EXPECT_EQ("Both", ClassValue(kModelKey + "\\InprocServer32", "ThreadingModel"));

    ASSERT_EQ(S_OK, ComUnregisterServerLibrary(ServerPath()));
    for (const auto& [path, value] : expected)
    {
        EXPECT_EQ("<missing>", ClassValue(path)) << path;
    }
    CRegistryKey classes;
    EXPECT_EQ(ERegistryResult::Success,
              CRegistryKey::Open(ERegistryHive::ClassesRoot, "CLSID", true, classes));
}

TEST_F(VXModelServerTest, ModelIsCreatedByClassIdAndKeepsTheServerLoaded)
{
    {
        CComPtr<IModel> model;
        ASSERT_EQ(S_OK, model.CoCreateInstance(CLSID_Model));
        EXPECT_EQ(S_FALSE, ServerCanUnloadNow());

        ASSERT_EQ(S_OK, model->put_UnitsPerInch(25.4f));
        float upi = 0.0f;
        ASSERT_EQ(S_OK, model->get_UnitsPerInch(&upi));
        EXPECT_EQ(25.4f, upi);
        EXPECT_EQ(E_NOTIMPL, model->FireProgress(nullptr, 0.0f));
        ASSERT_EQ(S_OK, model->AccessKey(kVXAccessConstantDefault));
        EXPECT_EQ(S_OK, model->AccessLevel(kVXAccessFull));

        // Events from the server's model reach a sink of this program.
        CRecordingSink* sink = nullptr;
        CComPtr<IDispatch> sinkUnknown = MakeSink(&sink);
        CComPtr<IConnectionPoint> point = EventPoint(model);
        DWORD cookie = 0;
        ASSERT_EQ(S_OK, point->Advise(sinkUnknown, &cookie));
        ASSERT_EQ(S_OK, model->FireAlignmentComplete());
        ASSERT_EQ(1u, sink->events.size());
        EXPECT_EQ(kDispidOnAlignmentComplete, sink->events[0].dispid);
        ASSERT_EQ(S_OK, point->Unadvise(cookie));
    }
    EXPECT_EQ(S_OK, ServerCanUnloadNow());
}

TEST_F(VXModelServerTest, ServesOnlyTheClassesOfItsTable)
{
    CComPtr<IClassFactory> first;
    CComPtr<IClassFactory> second;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_Model, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::Iid,
                                     reinterpret_cast<void**>(&first)));
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_Model, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::Iid,
                                     reinterpret_cast<void**>(&second)));
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(S_FALSE, ServerCanUnloadNow()); // a factory held by a client counts

    // The outer object asks for IModel itself: refused.
    CComPtr<IModel> outer = MakeModel();
    IModel* aggregated = nullptr;
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              first->CreateInstance(outer, IModel::Iid, reinterpret_cast<void**>(&aggregated)));
    // With IUnknown it hands out the inner object, whose IModel speaks for the outer one.
    CComPtr<IUnknown> inner;
    ASSERT_EQ(S_OK, first->CreateInstance(outer, IUnknown::Iid, reinterpret_cast<void**>(&inner)));
    CComPtr<IModel> innerModel;
    ASSERT_EQ(S_OK, inner.QueryInterface(&innerModel));
    CComPtr<IUnknown> identity;
    ASSERT_EQ(S_OK, innerModel.QueryInterface(&identity));
    CComPtr<IUnknown> outerIdentity;
    ASSERT_EQ(S_OK, outer.QueryInterface(&outerIdentity));
    EXPECT_EQ(outerIdentity.Get(), identity.Get());
    innerModel.Release();
    inner.Release();
    first.Release();
    second.Release();

    constexpr CLSID kUnknownClass = MakeGuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    IClassFactory* none = nullptr;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              (CallServer<HRESULT(REFCLSID, REFIID, void**)>(
                  "DllGetClassObject", kUnknownClass, IClassFactory::Iid, reinterpret_cast<void**>(&none))));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(S_OK, ServerCanUnloadNow());
}

// Every class of the table, by its registry entries.
TEST_F(VXModelServerTest, RegistersEveryClassOfTheTable)
{
    struct SClass
    {
        const char* clsid;
        const char* progId;
        const char* threadingModel;
        bool programmable;
    };
    const SClass classes[] = {
        {"{0c3c28f1-8e28-4623-9638-22bf19fc9b43}", "VXModel.ArchiveModel.1", "Free", false},
        {"{6338fed7-686c-4aaa-9a56-c4839907e154}", "VXModel.ArchiveStorage.2", "Free", false},
        {"{529c28af-42df-4505-a401-41fd157617c8}", "VXModel.ArchiveStream.2", "Free", false},
        {"{57f9c03a-e357-4b5b-8ebd-f525bc19b14a}", "VXModel.ArchiveStorages.2", "Free", true},
        {"{f1727a95-3831-4af4-9fdc-521baaba96de}", "VXModel.ArchiveStreams.2", "Free", true},
        {"{b7f56c35-ea98-40da-a3fe-94d1242af902}", "VXModel.Model.2", "Both", false},
        {"{8c77998e-f1c3-4180-a7da-6aa427a8076e}", "VXModel.Family.1", "Free", false},
        {"{b11926f4-277e-41b4-b10b-90f138ccb383}", "VXModel.Scan.2", "Free", false},
        {"{5605c799-737d-4b2c-9895-129bebbb6e51}", "VXModel.Families.2", "Free", false},
        {"{91d4cee8-86cd-488e-ad41-8b5944d354df}", "VXModel.Scans.2", "Free", false},
    };
    for (const SClass& c : classes)
    {
        const std::string key = std::string("CLSID\\") + c.clsid;
        const std::string progId = c.progId;
        const std::string independent = progId.substr(0, progId.rfind('.'));
        const std::string description = independent.substr(independent.find('.') + 1) + " Class";
        EXPECT_EQ(description, ClassValue(key)) << c.progId;
        EXPECT_EQ(progId, ClassValue(key + "\\ProgID")) << c.progId;
        EXPECT_EQ(independent, ClassValue(key + "\\VersionIndependentProgID")) << c.progId;
        EXPECT_EQ(c.threadingModel, ClassValue(key + "\\InprocServer32", "ThreadingModel")) << c.progId;
        EXPECT_EQ(ServerPath(), ClassValue(key + "\\InprocServer32")) << c.progId;
        EXPECT_EQ("{81250bd0-bc91-493d-8212-f036a21d4b2a}", ClassValue(key + "\\TypeLib")) << c.progId;
        CRegistryKey programmable;
        EXPECT_EQ(c.programmable, CRegistryKey::Open(ERegistryHive::ClassesRoot, key + "\\Programmable", true,
                                                     programmable) == ERegistryResult::Success)
            << c.progId;
        EXPECT_EQ(progId, ClassValue(independent + "\\CurVer")) << c.progId;
        EXPECT_EQ(c.clsid, ClassValue(progId + "\\CLSID")) << c.progId;
    }
}

// The classes the store makes for itself are neither registered nor served.
TEST_F(VXModelServerTest, ServesNoneOfTheStoresOwnClasses)
{
    // Loads the server.
    CComPtr<IClassFactory> model;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_Model, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::Iid,
                                     reinterpret_cast<void**>(&model)));
    for (const CLSID& clsid : {CLSID_Geometry, CLSID_Curve, CLSID_Surface, CLSID_Curves, CLSID_Surfaces})
    {
        IClassFactory* none = nullptr;
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
                  (CallServer<HRESULT(REFCLSID, REFIID, void**)>(
                      "DllGetClassObject", clsid, IClassFactory::Iid, reinterpret_cast<void**>(&none))));
        EXPECT_EQ(nullptr, none);
    }
}
} // namespace
