#pragma once

#include "compat/com/ICatInformation.h"

// The component categories manager over the class hive:
//   Component Categories\{catid}         value "<locale in hex>" = description
//   CLSID\{clsid}\Implemented Categories\{catid}
//   CLSID\{clsid}\Required Categories\{catid}
// One object for the process; it answers ICatRegister and ICatInformation.
class CComponentCategories final : public ICatRegister, public ICatInformation
{
public:
    static CComponentCategories& Instance();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT RegisterCategories(ULONG count, const CATEGORYINFO* categories) override;
    HRESULT UnRegisterCategories(ULONG count, const CATID* categories) override;
    HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories) override;
    HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories) override;
    HRESULT RegisterClassReqCategories(REFCLSID clsid, ULONG count, const CATID* categories) override;
    HRESULT UnRegisterClassReqCategories(REFCLSID clsid, ULONG count, const CATID* categories) override;

    HRESULT EnumCategories(LCID locale, IEnumCATEGORYINFO** categories) override;
    HRESULT GetCategoryDesc(REFCATID category, LCID locale, LPOLESTR* description) override;
    HRESULT EnumClassesOfCategories(ULONG implementedCount, const CATID* implemented, ULONG requiredCount,
                                    const CATID* required, IEnumCLSID** classes) override;
    HRESULT IsClassOfCategories(REFCLSID clsid, ULONG implementedCount, const CATID* implemented,
                                ULONG requiredCount, const CATID* required) override;
    HRESULT EnumImplCategoriesOfClass(REFCLSID clsid, IEnumCATID** categories) override;
    HRESULT EnumReqCategoriesOfClass(REFCLSID clsid, IEnumCATID** categories) override;

private:
    CComponentCategories() = default;
    ~CComponentCategories() = default;
};
