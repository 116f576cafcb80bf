#pragma once

#include "compat/com/ComMap.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/IErrorInfo.h"

#include <string>

// The error information object that CreateErrorInfo makes: written through
// ICreateErrorInfo, read through IErrorInfo.
class CErrorInfo : public CComObjectRoot, public IErrorInfo, public ICreateErrorInfo
{
public:
    using ComMap = CComMap<ComEntry<IErrorInfo>, ComEntry<ICreateErrorInfo>>;

    HRESULT GetGUID(GUID* guid) override;
    HRESULT GetSource(BSTR* source) override;
    HRESULT GetDescription(BSTR* description) override;
    HRESULT GetHelpFile(BSTR* helpFile) override;
    HRESULT GetHelpContext(DWORD* helpContext) override;

    HRESULT SetGUID(REFGUID guid) override;
    HRESULT SetSource(LPOLESTR source) override;
    HRESULT SetDescription(LPOLESTR description) override;
    HRESULT SetHelpFile(LPOLESTR helpFile) override;
    HRESULT SetHelpContext(DWORD helpContext) override;

private:
    GUID m_guid{};
    std::u16string m_source;
    std::u16string m_description;
    std::u16string m_helpFile;
    DWORD m_helpContext = 0;
};
