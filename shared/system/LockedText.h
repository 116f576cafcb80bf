#pragma once

#include "shared/system/LocalLock.h"
#include "shared/system/Text.h"

#include <memory>

class IPlatformInfiniteLock;

// The local lock object of a locked text: holds the text's critical section while it lives.
class CLockedTextLocalLock : public CTextLocalLock
{
public:
    // A null section raises CNullPointerError.
    explicit CLockedTextLocalLock(IPlatformInfiniteLock* section) : m_lock(section) {}
    ~CLockedTextLocalLock() override = default;

private:
    CLocalLock m_lock;
};

// The only text that may be shared between threads: every operation runs inside the text's own
// re-entrant critical section. When the section cannot be created, construction still completes
// (the failure is reported) and every later operation fails with CNullPointerError.
class CLockedText : public CText
{
public:
    CLockedText();
    CLockedText(const char* text);
    CLockedText(const CLockedText&) = delete;
    ~CLockedText() override;

    CLockedText& operator=(const CLockedText& other);
    using CText::operator=;

    CTextLocalLock* CreateLocalLock() const override;

private:
    void CreateSectionNoThrow() noexcept;
    void CreateSection();

    std::unique_ptr<IPlatformInfiniteLock> m_section;
};
