#include "compat/com/ErrorInfo.h"

#include "compat/com/Bstr.h"
#include "compat/com/ComApi.h"
#include "compat/com/ComError.h"
#include "compat/com/ComObject.h"
#include "compat/com/ComPtr.h"
#include "compat/com/IErrorInfo.h"

#include <mutex>

namespace
{
HRESULT CopyOut(const std::u16string& text, BSTR* out)
{
    if (out == nullptr)
    {
        return E_POINTER;
    }
    *out = nullptr;
    if (text.empty())
    {
        return S_OK;
    }
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CopyIn(LPOLESTR text, std::u16string& field)
{
    try
    {
        field = text != nullptr ? std::u16string(text) : std::u16string();
        return S_OK;
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
}

// The calling thread's error information; released when the thread ends.
class CThreadErrorInfo
{
public:
    ~CThreadErrorInfo() { m_info.Release(); }
    CComPtr<IErrorInfo>& Info() { return m_info; }

private:
    CComPtr<IErrorInfo> m_info;
};

CThreadErrorInfo& ThreadErrorInfo()
{
    thread_local CThreadErrorInfo slot;
    return slot;
}
} // namespace

HRESULT CErrorInfo::GetGUID(GUID* guid)
{
    if (guid == nullptr)
    {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> guard(ObjectLock());
    *guid = m_guid;
    return S_OK;
}

HRESULT CErrorInfo::GetSource(BSTR* source)
{
    std::lock_guard<std::recursive_mutex> guard(ObjectLock());
    return CopyOut(m_source, source);
}

HRESULT CErrorInfo::GetDescription(BSTR* description)
{
    std::lock_guard<std::recursive_mutex> guard(ObjectLock());
    return CopyOut(m_description, description);
}

HRESULT CErrorInfo::GetHelpFile(BSTR* helpFile)
{
    std::lock_guard<std::recursive_mutex> guard(ObjectLock());
    return CopyOut(m_helpFile, helpFile);
}

HRESULT CErrorInfo::GetHelpContext(DWORD* helpContext)
{
    if (helpContext == nullptr)
    {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> guard(ObjectLock());
    *helpContext = m_helpContext;
    return S_OK;
}

HRESULT CErrorInfo::SetGUID(REFGUID guid)
{
    std::lock_guard<std::recursive_mutex> guard(ObjectLock());
    m_guid = guid;
    return S_OK;
}

HRESULT CErrorInfo::SetSource(LPOLESTR source)
{
    std::lock_guard<std::recursive_mutex> guard(ObjectLock());
    return CopyIn(source, m_source);
}

HRESULT CErrorInfo::SetDescription(LPOLESTR description)
{
    std::lock_guard<std::recursive_mutex> guard(ObjectLock());
    return CopyIn(description, m_description);
}

HRESULT CErrorInfo::SetHelpFile(LPOLESTR helpFile)
{
    std::lock_guard<std::recursive_mutex> guard(ObjectLock());
    return CopyIn(helpFile, m_helpFile);
}

HRESULT CErrorInfo::SetHelpContext(DWORD helpContext)
{
    std::lock_guard<std::recursive_mutex> guard(ObjectLock());
    m_helpContext = helpContext;
    return S_OK;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** info)
{
    if (info == nullptr)
    {
        return E_INVALIDARG;
    }
    return CComCreator<CErrorInfo>::CreateInstance(nullptr, ICreateErrorInfo::Iid,
                                                   reinterpret_cast<void**>(info));
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info)
{
    if (reserved != 0)
    {
        return E_INVALIDARG;
    }
    ThreadErrorInfo().Info() = info;
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info)
{
    if (info == nullptr)
    {
        return E_INVALIDARG;
    }
    *info = nullptr;
    if (reserved != 0)
    {
        return E_INVALIDARG;
    }
    *info = ThreadErrorInfo().Info().Detach();
    return *info != nullptr ? S_OK : S_FALSE;
}

HRESULT ReportError(REFCLSID clsid, LPCOLESTR description, REFIID iid, HRESULT hr)
{
    CComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create)))
    {
        return hr;
    }
    create->SetGUID(iid);
    LPOLESTR progId = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)))
    {
        create->SetSource(progId);
        CoTaskMemFree(progId);
    }
    std::u16string text = description != nullptr && description[0] != 0 ? std::u16string(description)
                                                                        : std::u16string(u"Unknown Error");
    create->SetDescription(text.data());
    CComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.QueryInterface(&info)))
    {
        SetErrorInfo(0, info);
    }
    return hr;
}

void _com_issue_error(HRESULT hr)
{
    throw _com_error(hr);
}

void _com_issue_errorex(HRESULT hr, IUnknown* object, REFIID iid)
{
    std::string description;
    CComPtr<ISupportErrorInfo> support = ComQuery<ISupportErrorInfo>(object);
    if (support && support->InterfaceSupportsErrorInfo(iid) == S_OK)
    {
        CComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, &info) == S_OK)
        {
            BSTR text = nullptr;
            if (SUCCEEDED(info->GetDescription(&text)))
            {
                description = BstrToUtf8(text);
                SysFreeString(text);
            }
        }
    }
    throw _com_error(hr, std::move(description));
}
