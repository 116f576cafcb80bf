#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

class IText;

// Knows the folders of the installation and of the user's data by path id (0 to 57; 1 is the root
// folder). Every folder is kept in two forms, without and with a closing separator. Paths are read
// with either separator and kept with '/'.
class ORVELLE_API IPathManager : public virtual IRefCounted
{
public:
    static constexpr std::int32_t kPathCount = 58;
    static constexpr std::int32_t kRootPathId = 1;

    // The texts returned stay owned by the path manager and change when the id is set again; null
    // while the id is not set (or lies outside 0 to 57).
    virtual const char* GetRootPath(bool withSeparator) = 0;
    virtual const char* GetPath(std::int32_t id, bool withSeparator) = 0;
    // The id's folder followed by the file name; the file name alone while the id is not set.
    virtual void CreateFilePath(IText& out, std::int32_t id, const char* fileName) = 0;
    virtual void SetRootPath(const char* path) = 0;
    // With relative set (and an id other than 1), the path lies below the root folder.
    virtual void SetPath(std::int32_t id, const char* path, bool relative) = 0;
    // The folder name (inside the sub-folder, when one is given) inside one of the user's special
    // folders: 1 settings, 2 local data, 3 data of all users, 4 documents (others as 1).
    virtual void SetSpecialPath(std::int32_t id, const char* name, std::int32_t type,
                                const char* subFolder) = 0;
};
