#pragma once

#include "compat/com/ComClassInfo.h"
#include "compat/com/HResult.h"
#include "compat/registry/RegistryHive.h"
#include "compat/registry/RegistryTypes.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The runtime's reading and writing of the class hive (HKEY_CLASSES_ROOT).
class CClassRegistry
{
public:
    // A registry error number as an HRESULT.
    static HRESULT ToHResult(ERegistryResult result);

    // The class hive as it is now.
    static HRESULT Snapshot(std::shared_ptr<const CRegistryHive>& hive);
    // The default string value of a key, by path ("CLSID\\{...}\\ProgID").
    static bool DefaultValue(const CRegistryHive& hive, std::string_view path, std::string& value);
    static std::vector<std::string> Split(std::string_view path);
    // A text of the hive handed to a caller: UTF-16 in memory from CoTaskMemAlloc.
    static HRESULT ToTaskMemory(const std::string& text, LPOLESTR* copy);

    // CLSID\{clsid}\InprocServer32's default value.
    static HRESULT InprocServer(REFCLSID clsid, std::string& path);
    static HRESULT ProgIdOf(REFCLSID clsid, std::string& progId);
    static HRESULT ClassOfProgId(std::string_view progId, CLSID& clsid);

    static HRESULT RegisterClass(const CComClassInfo& info, const char* modulePath);
    static HRESULT UnregisterClass(const CComClassInfo& info);
};
