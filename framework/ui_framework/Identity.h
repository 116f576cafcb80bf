#pragma once

#include "framework/ui_framework/IIdentity.h"

#include <string>

class ORVELLE_API CIdentity : public virtual IIdentity
{
public:
    // A null name names the identity by the decimal text of its id.
    explicit CIdentity(std::int32_t id = -1, const char* name = nullptr);
    CIdentity(const CIdentity&) = default;
    CIdentity& operator=(const CIdentity&) = default;
    ~CIdentity() override = default;

    std::int32_t GetId() const override;
    void SetId(std::int32_t id) override;
    // An empty name reads as "Anonymous: <id>".
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool IsSameId(const IIdentity* other) const override;

private:
    void UpdateAnonymousName();

    std::int32_t m_id;
    std::string m_name;
    // Kept ready so that reading the name never writes (identities are read from many threads).
    std::string m_anonymous;
};
