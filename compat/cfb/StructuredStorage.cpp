#include "compat/cfb/StructuredStorage.h"

#include "compat/Utf.h"
#include "compat/cfb/CfbComStorage.h"

#include <algorithm>

namespace
{
std::string PathOf(LPCOLESTR name)
{
    std::string path = CUtf::ToUtf8(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

HRESULT CheckArguments(LPCOLESTR name, DWORD format, DWORD attributes, void* options,
                       void* securityDescriptor, void** object)
{
    if (object == nullptr)
    {
        return STG_E_INVALIDPOINTER;
    }
    *object = nullptr;
    if (name == nullptr || *name == u'\0')
    {
        return STG_E_INVALIDNAME;
    }
    if ((format != STGFMT_STORAGE && format != STGFMT_DOCFILE) || attributes != 0 || options != nullptr ||
        securityDescriptor != nullptr)
    {
        return STG_E_INVALIDPARAMETER;
    }
    return S_OK;
}

// Creates or opens (`call`) the file and hands out its root.
HRESULT OpenRoot(HRESULT (*call)(const std::string&, std::uint32_t, std::unique_ptr<CCfbStorage>&),
                 LPCOLESTR name, DWORD mode, DWORD format, DWORD attributes, void* options,
                 void* securityDescriptor, REFIID iid, void** object)
{
    HRESULT hr = CheckArguments(name, format, attributes, options, securityDescriptor, object);
    if (FAILED(hr))
    {
        return hr;
    }
    std::unique_ptr<CCfbStorage> root;
    hr = call(PathOf(name), mode, root);
    return FAILED(hr) ? hr : CCfbComStorage::Wrap(std::move(root), iid, object);
}
} // namespace

HRESULT StgCreateStorageEx(LPCOLESTR name, DWORD mode, DWORD format, DWORD attributes, void* options,
                           void* securityDescriptor, REFIID iid, void** object)
{
    return OpenRoot(&CCfbStorage::Create, name, mode, format, attributes, options, securityDescriptor, iid,
                    object);
}

HRESULT StgOpenStorageEx(LPCOLESTR name, DWORD mode, DWORD format, DWORD attributes, void* options,
                         void* securityDescriptor, REFIID iid, void** object)
{
    return OpenRoot(&CCfbStorage::Open, name, mode, format, attributes, options, securityDescriptor, iid,
                    object);
}

HRESULT StgIsStorageFile(LPCOLESTR name)
{
    if (name == nullptr || *name == u'\0')
    {
        return STG_E_INVALIDNAME;
    }
    return CCfbStorage::IsStorageFile(PathOf(name));
}
