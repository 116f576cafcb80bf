#include "shared/platform/PathManager.h"

#include "shared/platform/IPlatformFactory.h"
#include "shared/platform/IPlatformSystemInfo.h"
#include "shared/platform/NativePath.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <memory>
#include <string>

namespace
{
constexpr const char* kFile = "PathManager";

bool InRange(std::int32_t id)
{
    return id >= 0 && id < IPathManager::kPathCount;
}

// A copy of a locked text, taken under its lock.
std::string CopyOf(const CLockedText& text)
{
    std::unique_ptr<CTextLocalLock> lock(text.CreateLocalLock());
    const char* value = text.GetText();
    return value ? value : "";
}

// The special folder of the type, from the system information of the registry's platform factory.
void LookUpSpecialFolder(std::int32_t type, IText& folder)
{
    CRefPtr<IPlatformFactory> factory = SystemGetPlatformFactory();
    VALIDATE_POINTER_VX_v2(factory.Get(), 1);
    CRefPtr<IPlatformSystemInfo> info = factory->CreateSystemInfo();
    VALIDATE_POINTER_VX_v2(info.Get(), 1);
    info->GetSpecialPath(type, folder);
}
} // namespace

CPathManager::CPathManager() = default;

CPathManager::~CPathManager() = default;

const char* CPathManager::GetRootPath(bool withSeparator)
{
    return GetPath(kRootPathId, withSeparator);
}

const char* CPathManager::GetPath(std::int32_t id, bool withSeparator)
{
    if (!InRange(id))
    {
        return nullptr;
    }
    SEntry& entry = m_entries[static_cast<std::size_t>(id)];
    return withSeparator ? entry.withSeparator.GetText() : entry.folder.GetText();
}

void CPathManager::CreateFilePath(IText& out, std::int32_t id, const char* fileName)
{
    try
    {
        const std::string name = NativePath::Normalize(fileName);
        const std::string folder =
            InRange(id) ? CopyOf(m_entries[static_cast<std::size_t>(id)].withSeparator) : "";
        out.SetText((folder + name).c_str());
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__,
                                       "Tried to create a custom file path in method CreateFilePath()",
                                       EComText::Append, EUnknownText::Short);
    }
}

void CPathManager::SetRootPath(const char* path)
{
    try
    {
        SetPath(kRootPathId, path, false);
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__,
                                       "Tried to setup the root path in method SetRootPath()",
                                       EComText::Append, EUnknownText::Short);
    }
}

void CPathManager::SetPath(std::int32_t id, const char* path, bool relative)
{
    try
    {
        if (!InRange(id))
        {
            throw NewError<CError>(nullptr, kFile, __LINE__, "Path id %d lies outside 0 to %d.", id,
                                   kPathCount - 1);
        }
        std::string full = NativePath::Normalize(path);
        if (relative && id != kRootPathId)
        {
            // Without a root folder a relative path stays relative, rather than landing at the top of
            // the file system.
            const std::string root = CopyOf(m_entries[kRootPathId].folder);
            if (!root.empty())
            {
                full = CopyOf(m_entries[kRootPathId].withSeparator) + full;
            }
        }
        SEntry& entry = m_entries[static_cast<std::size_t>(id)];
        if (full.empty())
        {
            entry.folder.Empty();
            entry.withSeparator.SetText("/");
            return;
        }
        if (full.size() > 1 && full.back() == '/')
        {
            full.pop_back();
        }
        entry.folder.SetText(full.c_str());
        entry.withSeparator.SetText(full == "/" ? full.c_str() : (full + "/").c_str());
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Tried to set a new path in method SetPath()",
                                       EComText::Append, EUnknownText::Short);
    }
}

void CPathManager::SetSpecialPath(std::int32_t id, const char* name, std::int32_t type, const char* subFolder)
{
    try
    {
        CText special;
        LookUpSpecialFolder(type, special);
        const std::string folder = special.GetText() ? special.GetText() : "";
        const std::string leaf = name ? name : "";
        const std::string composed =
            (subFolder && *subFolder) ? folder + "/" + subFolder + "/" + leaf : folder + "/" + leaf;
        SetPath(id, composed.c_str(), false);
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(
            kFile, __LINE__,
            FormatText("Error in method CPathManager::SetSpecialPath() when trying to make path %s",
                       name ? name : "")
                .c_str(),
            EComText::Append, EUnknownText::Short);
    }
}
