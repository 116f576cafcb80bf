#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "shared/platform/IPathManager.h"
#include "shared/system/LockedText.h"

#include <array>
#include <cstdint>

// The table of the suite's folders (see IPathManager). Each text carries its own lock, so readers
// and writers on different threads never see a torn text; the folders are normally set once at
// start-up, before other threads use them.
class CPathManager : public CRefCounted, public IPathManager
{
public:
    CPathManager();
    ~CPathManager() override;

    const char* GetRootPath(bool withSeparator) override;
    const char* GetPath(std::int32_t id, bool withSeparator) override;
    void CreateFilePath(IText& out, std::int32_t id, const char* fileName) override;
    void SetRootPath(const char* path) override;
    void SetPath(std::int32_t id, const char* path, bool relative) override;
    void SetSpecialPath(std::int32_t id, const char* name, std::int32_t type, const char* subFolder) override;

private:
    struct SEntry
    {
        CLockedText folder;
        CLockedText withSeparator;
    };
    std::array<SEntry, kPathCount> m_entries;
};
