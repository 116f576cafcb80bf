#pragma once

#include "compat/registry/RegistryKey.h"
#include "framework/ui_framework/RefCounted.h"
#include "shared/platform/IPlatformRegistry.h"
#include "shared/system/LockedText.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

// The registry accessor over the file-backed registry store (compat/registry). A registry object is
// cheap and short-lived, holds no key open between calls, and serves one thread at a time; the store
// serialises writers, also across processes.
//
// Product mode without a company reads and writes the private-profile file named by the product (see
// PrivateProfile.h: a bare name lies in the suite's settings folder).
class CWin32Registry : public CRefCounted, public IPlatformRegistry
{
public:
    CWin32Registry() = default;
    ~CWin32Registry() override = default;

    void GotoProduct(bool thisUser, const char* company, const char* product, bool readOnly) override;
    void SetLocation(const char* path, bool validate, bool create) override;
    bool SetLocationValue(const char* name, const char* value, bool create, std::int32_t type) override;
    bool SetProperty(const char* section, const char* name, const char* value) override;
    bool GetProperty(const char* name, IText& value) override;
    CText GetLocationValue(const char* name, std::int32_t* type) override;
    bool GetProperty(const char* section, const char* name, IText& value) override;
    CText GetProperty(const char* section, const char* name) override;

    // Composes "<root>\Software[\company[\product[\subsection]]]" (a missing part ends the path).
    virtual void CreatePath(IText& path, bool thisUser, const char* company, const char* product,
                            const char* subsection);
    // Makes the composed path the location and returns its number of values.
    virtual std::uint32_t SetupSubkeyEnumeration(bool thisUser, const char* company, const char* product,
                                                 const char* subsection);
    // Makes the path the location and returns its number of values (not of its sub-keys).
    virtual std::uint32_t SetupSubkeyEnumeration(const char* path);
    // The name and data of the location's value at the index, in the order values were first set.
    virtual void GetSubkey(std::uint32_t index, IText& name, IText& value);

private:
    enum class EKeyAccess
    {
        Read,        // an existing key, for reading
        Write,       // an existing key, for changes (read-only for a read-only accessor)
        WriteCreate, // as Write, creating missing keys unless the accessor is read-only
    };

    bool IsFileMode() const;
    ERegistryHive ProductHive() const;
    // Software\<company>\<product>[\<section>]; nothing when it cannot be opened.
    std::optional<CRegistryKey> GetProductRegistryKey(EKeyAccess access);
    std::optional<CRegistryKey> GetSectionKey(const char* section, EKeyAccess access);
    std::optional<CRegistryKey> OpenProductKey(const std::string& path, EKeyAccess access) const;
    // Opens a location path; nothing for an unknown root or a missing key.
    std::optional<CRegistryKey> GetRegKeyHandle(const char* path, bool allAccess, bool create);
    CText ReadSectionValue(const char* section, const char* name, bool& found);

    CLockedText m_company;
    CLockedText m_product;
    std::atomic<bool> m_thisUser{false};
    CLockedText m_location;
    std::atomic<bool> m_readOnly{false};
};
