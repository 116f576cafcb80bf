#include "compat/com/ComObject.h"
#include "compat/com/ComCoClass.h"
#include "compat/com/ComEnum.h"
#include "compat/com/ICatInformation.h"
#include "compat/com/tests/ComTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_log;

class ORVELLE_API IInner : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("0E3B9A41-7C52-4D8E-9F01-2A3B4C5D6E01");
    virtual LONG Get() = 0;

protected:
    ~IInner() = default;
};

class ORVELLE_API IOuter : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("0E3B9A41-7C52-4D8E-9F01-2A3B4C5D6E02");
    virtual IUnknown* Inner() = 0;

protected:
    ~IOuter() = default;
};

inline constexpr CLSID CLSID_LocalInner = MakeGuid("0E3B9A41-7C52-4D8E-9F01-2A3B4C5D6E10");
inline constexpr CLSID CLSID_LocalOuter = MakeGuid("0E3B9A41-7C52-4D8E-9F01-2A3B4C5D6E11");

class CInner : public CComObjectRoot, public CComCoClass<CInner, &CLSID_LocalInner>, public IInner
{
public:
    using ComMap = CComMap<ComEntry<IInner>>;
    HRESULT FinalConstruct()
    {
        g_log.push_back("inner construct");
        return S_OK;
    }
    void FinalRelease() { g_log.push_back("inner release"); }
    LONG Get() override { return 11; }
};

class COuter : public CComObjectRoot, public CComCoClass<COuter, &CLSID_LocalOuter>, public IOuter
{
public:
    CComPtr<IUnknown> m_inner; // the inner object's own IUnknown

    using ComMap = CComMap<ComEntry<IOuter>, ComEntryAggregate<&IInner::Iid, &COuter::m_inner>>;
    static constexpr bool Aggregatable = false;

    HRESULT FinalConstruct()
    {
        return CComCreator<CInner>::CreateInstance(GetControllingUnknown(), IUnknown::Iid,
                                                   reinterpret_cast<void**>(&m_inner));
    }
    void FinalRelease()
    {
        m_inner.Release();
        g_log.push_back("outer release");
    }
    IUnknown* Inner() override { return m_inner; }
};

class CFailing : public CComObjectRoot, public IInner
{
public:
    using ComMap = CComMap<ComEntry<IInner>>;
    HRESULT FinalConstruct() { return E_ABORT; }
    void FinalRelease() { g_log.push_back("failing release"); }
    LONG Get() override { return 0; }
};

class CThrowing : public CComObjectRoot, public IInner
{
public:
    using ComMap = CComMap<ComEntry<IInner>>;
    HRESULT FinalConstruct() { throw std::runtime_error("no"); }
    LONG Get() override { return 0; }
};

// Uses itself through its own interfaces while it is being released.
class CSelfUsing : public CComObjectRoot, public IInner
{
public:
    using ComMap = CComMap<ComEntry<IInner>>;
    void FinalRelease()
    {
        CComPtr<IInner> self;
        static_cast<IInner*>(this)->QueryInterface(&self);
        g_log.push_back("self used");
    }
    LONG Get() override { return 0; }
};

LONG RefCountOf(IUnknown* object)
{
    object->AddRef();
    return static_cast<LONG>(object->Release());
}
} // namespace

TEST(ComObjectTest, CountsReferencesExactly)
{
    CComObject<CCounted>* object = nullptr;
    ASSERT_EQ(S_OK, CComObject<CCounted>::CreateInstance(&object));
    EXPECT_EQ(0, object->GetRefCount());
    EXPECT_EQ(1u, object->AddRef());

    IUnknown* identity = nullptr;
    ASSERT_EQ(S_OK, object->QueryInterface(IUnknown::Iid, reinterpret_cast<void**>(&identity)));
    ICounted* counted = nullptr;
    ASSERT_EQ(S_OK, identity->QueryInterface(&counted));
    EXPECT_EQ(static_cast<IUnknown*>(counted), identity) << "IUnknown is the first entry's pointer";
    EXPECT_EQ(3, RefCountOf(identity));

    void* nothing = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, identity->QueryInterface(IInner::Iid, &nothing));
    EXPECT_EQ(nullptr, nothing);
    EXPECT_EQ(E_POINTER, identity->QueryInterface(IUnknown::Iid, nullptr));
    EXPECT_EQ(3, RefCountOf(identity));

    EXPECT_EQ(2u, counted->Release());
    EXPECT_EQ(1u, identity->Release());
    EXPECT_EQ(1, CCounted::s_alive);
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(0, CCounted::s_alive);
}

TEST(ComObjectTest, CreationRulesAndFailedConstruction)
{
    void* object = nullptr;
    EXPECT_EQ(E_POINTER, CComCreator<CInner>::CreateInstance(nullptr, IInner::Iid, nullptr));

    g_log.clear();
    EXPECT_EQ(E_ABORT, CComCreator<CFailing>::CreateInstance(nullptr, IInner::Iid, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(std::vector<std::string>{"failing release"}, g_log);
    EXPECT_EQ(E_FAIL, CComCreator<CThrowing>::CreateInstance(nullptr, IInner::Iid, &object));

    g_log.clear();
    EXPECT_EQ(E_NOINTERFACE, CComCreator<CInner>::CreateInstance(nullptr, IOuter::Iid, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ((std::vector<std::string>{"inner construct", "inner release"}), g_log)
        << "an object whose query fails is destroyed at once";

    CComPtr<ICounted> outer = MakeCounted();
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CComCreator<CInner>::CreateInstance(outer, IInner::Iid, &object));
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CComCreator<COuter>::CreateInstance(outer, IUnknown::Iid, &object));
    EXPECT_EQ(nullptr, object);

    g_log.clear();
    ASSERT_EQ(S_OK, CComCreator<CSelfUsing>::CreateInstance(nullptr, IInner::Iid, &object));
    static_cast<IInner*>(object)->Release();
    EXPECT_EQ(std::vector<std::string>{"self used"}, g_log) << "FinalRelease may use the object once";
}

TEST(ComObjectTest, AggregatedObjectSharesTheOuterIdentity)
{
    g_log.clear();
    CComPtr<IOuter> outer;
    ASSERT_EQ(S_OK, COuter::CreateInstance(&outer));
    EXPECT_EQ(1, RefCountOf(outer));

    CComPtr<IInner> inner;
    ASSERT_EQ(S_OK, outer.QueryInterface(&inner));
    EXPECT_EQ(11, inner->Get());
    EXPECT_EQ(2, RefCountOf(outer)) << "the inner interface counts on the outer object";

    CComPtr<IUnknown> fromInner;
    ASSERT_EQ(S_OK, inner.QueryInterface(&fromInner));
    CComPtr<IUnknown> fromOuter;
    ASSERT_EQ(S_OK, outer.QueryInterface(&fromOuter));
    EXPECT_EQ(fromInner.Get(), fromOuter.Get());
    CComPtr<IOuter> outerFromInner;
    EXPECT_EQ(S_OK, inner.QueryInterface(&outerFromInner));
    EXPECT_EQ(outer.Get(), outerFromInner.Get());

    // The outer object keeps the inner object's own (non-delegating) IUnknown.
    IUnknown* own = outer->Inner();
    EXPECT_NE(own, fromOuter.Get());
    EXPECT_EQ(1, RefCountOf(own));

    fromInner.Release();
    fromOuter.Release();
    outerFromInner.Release();
    inner.Release();
    outer.Release();
    EXPECT_EQ((std::vector<std::string>{"inner construct", "inner release", "outer release"}), g_log);
}

TEST(ComObjectTest, SmartPointerKeepsCountsRight)
{
    CComPtr<ICounted> first = MakeCounted();
    EXPECT_EQ(1, RefCountOf(first));
    {
        CComPtr<ICounted> copy = first;
        EXPECT_EQ(2, RefCountOf(first));
        CComPtr<ICounted> moved = std::move(copy);
        EXPECT_EQ(2, RefCountOf(first));
        moved = first; // same object
        EXPECT_EQ(2, RefCountOf(first));
    }
    EXPECT_EQ(1, RefCountOf(first));
    ICounted* raw = first.Detach();
    EXPECT_FALSE(first);
    first.Attach(raw);
    ICounted** slot = &first;
    EXPECT_EQ(nullptr, *slot);
    EXPECT_EQ(0, CCounted::s_alive) << "taking the address releases the object held";
}

TEST(ComObjectTest, EnumeratorWalksASnapshot)
{
    std::vector<GUID> items = {MakeGuid("00000000-0000-0000-0000-000000000001"),
                               MakeGuid("00000000-0000-0000-0000-000000000002"),
                               MakeGuid("00000000-0000-0000-0000-000000000003")};
    CComPtr<IEnumGUID> walker;
    ASSERT_EQ(S_OK, (CComEnum<IEnumGUID, GUID>::Create(items, &walker)));
    GUID got[4]{};
    ULONG fetched = 0;
    EXPECT_EQ(E_POINTER, walker->Next(2, got, nullptr));
    EXPECT_EQ(S_OK, walker->Next(1, got, nullptr));
    EXPECT_EQ(items[0], got[0]);
    CComPtr<IEnumGUID> clone;
    ASSERT_EQ(S_OK, walker->Clone(&clone));
    EXPECT_EQ(S_FALSE, walker->Next(4, got, &fetched));
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(items[2], got[1]);
    EXPECT_EQ(S_OK, clone->Skip(1));
    EXPECT_EQ(S_OK, clone->Next(1, got, &fetched));
    EXPECT_EQ(items[2], got[0]);
    EXPECT_EQ(S_FALSE, clone->Skip(1));
    EXPECT_EQ(S_OK, clone->Reset());
    EXPECT_EQ(S_OK, clone->Next(1, got, &fetched));
    EXPECT_EQ(items[0], got[0]);
}
