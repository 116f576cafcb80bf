#pragma once

#include "compat/com/IGlobalInterfaceTable.h"

#include <mutex>
#include <unordered_map>

// The process's one Global Interface Table. Cookies count up from 1 and are
// not reused while the process runs, so a stale cookie fails
// (E_INVALIDARG) rather than naming another object.
class CGlobalInterfaceTable final : public IGlobalInterfaceTable
{
public:
    static CGlobalInterfaceTable& Instance();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    // The table lives as long as the process; references do not count.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) override;
    HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override;
    HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** object) override;

private:
    CGlobalInterfaceTable() = default;
    ~CGlobalInterfaceTable() = default;

    std::mutex m_lock;
    DWORD m_nextCookie = 1;
    std::unordered_map<DWORD, IUnknown*> m_entries; // each holds one reference
};
