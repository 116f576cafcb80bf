#pragma once

#include "compat/com/IUnknown.h"

// Component categories: a class registers the categories it implements under
// its CLSID key ("Implemented Categories"), and clients find every class of
// a category through ICatInformation. Both interfaces are served by
// CoCreateInstance(CLSID_StdComponentCategoriesMgr).

struct CATEGORYINFO
{
    CATID catid;
    LCID lcid;
    OLECHAR szDescription[128];
};

using REFCATID = const CATID&;

class ORVELLE_API IEnumGUID : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("0002E000-0000-0000-C000-000000000046");

    virtual HRESULT Next(ULONG count, GUID* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumGUID** copy) = 0;

protected:
    ~IEnumGUID() = default;
};
using IEnumCLSID = IEnumGUID;
using IEnumCATID = IEnumGUID;

class ORVELLE_API IEnumCATEGORYINFO : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("0002E011-0000-0000-C000-000000000046");

    virtual HRESULT Next(ULONG count, CATEGORYINFO* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumCATEGORYINFO** copy) = 0;

protected:
    ~IEnumCATEGORYINFO() = default;
};

class ORVELLE_API ICatRegister : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("0002E012-0000-0000-C000-000000000046");

    virtual HRESULT RegisterCategories(ULONG count, const CATEGORYINFO* categories) = 0;
    virtual HRESULT UnRegisterCategories(ULONG count, const CATID* categories) = 0;
    virtual HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories) = 0;
    virtual HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories) = 0;
    virtual HRESULT RegisterClassReqCategories(REFCLSID clsid, ULONG count, const CATID* categories) = 0;
    virtual HRESULT UnRegisterClassReqCategories(REFCLSID clsid, ULONG count, const CATID* categories) = 0;

protected:
    ~ICatRegister() = default;
};

class ORVELLE_API ICatInformation : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("0002E013-0000-0000-C000-000000000046");

    virtual HRESULT EnumCategories(LCID locale, IEnumCATEGORYINFO** categories) = 0;
    // The description is allocated with CoTaskMemAlloc; the caller frees it.
    virtual HRESULT GetCategoryDesc(REFCATID category, LCID locale, LPOLESTR* description) = 0;
    // Classes that implement at least one of `implemented` (all classes when
    // the count is ULONG(-1)) and require no category outside `required`
    // (required categories are ignored when that count is ULONG(-1)).
    virtual HRESULT EnumClassesOfCategories(ULONG implementedCount, const CATID* implemented,
                                            ULONG requiredCount, const CATID* required,
                                            IEnumCLSID** classes) = 0;
    // S_OK when the class passes the same test, S_FALSE when not.
    virtual HRESULT IsClassOfCategories(REFCLSID clsid, ULONG implementedCount, const CATID* implemented,
                                        ULONG requiredCount, const CATID* required) = 0;
    virtual HRESULT EnumImplCategoriesOfClass(REFCLSID clsid, IEnumCATID** categories) = 0;
    virtual HRESULT EnumReqCategoriesOfClass(REFCLSID clsid, IEnumCATID** categories) = 0;

protected:
    ~ICatInformation() = default;
};

inline constexpr const IID& IID_IEnumGUID = IEnumGUID::Iid;
inline constexpr const IID& IID_IEnumCLSID = IEnumGUID::Iid;
inline constexpr const IID& IID_IEnumCATEGORYINFO = IEnumCATEGORYINFO::Iid;
inline constexpr const IID& IID_ICatRegister = ICatRegister::Iid;
inline constexpr const IID& IID_ICatInformation = ICatInformation::Iid;
inline constexpr CLSID CLSID_StdComponentCategoriesMgr = MakeGuid("0002E005-0000-0000-C000-000000000046");
