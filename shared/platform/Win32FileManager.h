#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/datastructures/RefPtrIntIndex.h"
#include "shared/platform/IFileDownloader.h"
#include "shared/platform/IPlatformFileManager.h"
#include "shared/system/Error.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

ORVELLE_DECLARE_ERROR(CWin32FileManagerError, CError);

// The file manager of the platform (see IPlatformFileManager). It keeps no state between calls but
// its downloaders, so any thread may use it; a file info belongs to one thread at a time.
//
// Path algebra works on segments: "C:/a/b" is C:, a, b; "//server/share/d" is //server, share, d;
// "/home/a" is the root (an empty segment), home, a.
class CWin32FileManager : public CRefCounted, public IPlatformFileManager
{
public:
    static constexpr const char* kWritableCheckFile = "VXWritableCheck.tmp";
    static constexpr std::int32_t kArchiveZip = 1;
    static constexpr std::int32_t kArchiveTar = 2;

    CWin32FileManager();
    ~CWin32FileManager() override;

    CRefPtr<IPlatformFile> OpenFile(const char* path, std::int32_t accessType, std::int32_t mode) override;
    bool CreateDirectory(const char* path, bool createParents) override;
    bool DeleteDirectory(const char* path) override;
    bool DoesFileExist(const char* path) override;
    bool IsDirectoryWritable(const char* directory) override;
    CRefPtr<IPlatformFileInfo> FindFirst(const char* wildcardPath) override;
    CRefPtr<IPlatformFileInfo> FindFirstInDirectory(const char* directory, const char* wildcard,
                                                    bool keepDirectory) override;
    bool FindNext(IPlatformFileInfo* info) override;
    std::int32_t GetPathStatus(const char* path) override;
    bool GetExecutablePath(IText& directory, IText& fileName) override;
    bool CopyFile(const char* source, const char* target, bool overwrite) override;
    bool MoveFile(const char* source, const char* target, bool writeThrough) override;
    bool DeleteFile(const char* path) override;
    bool RenameFile(const char* oldName, const char* newName) override;
    std::int32_t DownloadFile(const char* source, const char* target) override;
    void RegisterFileDownloader(IFileDownloader* downloader, std::int32_t type) override;
    bool ExtractFileExt(const char* path, IText& out) override;
    bool ExtractFileName(const char* path, IText& out) override;
    bool ExtractFileNameNoExt(const char* path, IText& out) override;
    bool ExtractFilePath(const char* path, IText& out) override;
    bool IsPathRelative(const char* path) override;
    bool MakePathRelative(const char* target, const char* base, IText& out, std::int32_t& upCount,
                          std::int32_t& downCount) override;
    bool MakePathRelative(const char* target, const char* base, IText& out) override;
    bool MakePathAbsolute(const char* relativePath, const char* base, IText& out) override;
    void BackSlashPath(const char* path, IText& out) override;
    char GetCurrentDriveLetter() override;
    bool IsWebAddress(const char* path) override;
    bool ExtractWebSite(const char* address, IText& out) override;
    bool ExtractWebFullPath(const char* address, IText& out) override;
    bool ExtractWebFullPathNoPage(const char* address, IText& out) override;
    bool ExtractWebPage(const char* address, IText& out) override;
    bool ExtractWebPathNoPage(const char* address, IText& out) override;
    bool IsArchivePath(const char* path) override;
    bool ExtractArchiveLocation(const char* path, IText& out) override;
    bool ExtractArchiveTypeAndPath(const char* path, std::int32_t& type, IText& innerPath) override;

    // The segments of a path read with either separator; empty for a null or empty path.
    std::vector<std::string> SegmentPath(const char* path);
    // The segments joined with the separator; a lone root segment gives "/".
    void JoinPath(const std::vector<std::string>& segments, IText& out, char separator = '/');

private:
    enum class EWebPart
    {
        Site = 0,
        FullPath = 1,
        FullPathNoPage = 2,
        PathNoPage = 3,
        Page = 4,
    };
    bool ExtractWebPart(const char* address, IText& out, EWebPart part);
    // ExtractWebPart for one of the named extractions, whose failure says what it took and in which method.
    bool ExtractWebPartFor(const char* address, IText& out, EWebPart part, const char* what,
                           const char* method);
    void MakeDirectory(const char* path);

    // Guards the downloaders: their index keeps its key order unlocked.
    std::mutex m_downloadersGuard;
    CRefPtr<CRefPtrIntIndex<IFileDownloader>> m_downloaders;
};
