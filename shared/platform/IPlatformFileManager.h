#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

class IFileDownloader;
class IPlatformFile;
class IPlatformFileInfo;
class IText;

// The one place where modules touch the file system by name: folders, file search, copies and
// moves, opening files, and the algebra of paths, web addresses and archive paths.
//
// Paths are read with either separator ('\' or '/') and written with '/'. A drive letter ("C:") is
// kept as text: path algebra treats it as the root of its path, and it never names anything on
// disk. Where a name on disk differs from a stored one only in case, the one on disk is found.
// Operations that return bool answer true on success; out texts receive the results.
class ORVELLE_API IPlatformFileManager : public virtual IRefCounted
{
public:
    // A file open with the access type and mode of IPlatformFile::OpenFile.
    virtual CRefPtr<IPlatformFile> OpenFile(const char* path, std::int32_t accessType, std::int32_t mode) = 0;
    virtual bool CreateDirectory(const char* path, bool createParents) = 0;
    // Removes an empty folder.
    virtual bool DeleteDirectory(const char* path) = 0;
    // A file or folder; the last part of the path may hold the wildcards '*' and '?'.
    virtual bool DoesFileExist(const char* path) = 0;
    // Whether a file can be created in the folder (created with its parents when missing). The
    // folder's permissions are never changed.
    virtual bool IsDirectoryWritable(const char* directory) = 0;
    // Null when nothing matches.
    virtual CRefPtr<IPlatformFileInfo> FindFirst(const char* wildcardPath) = 0;
    virtual CRefPtr<IPlatformFileInfo> FindFirstInDirectory(const char* directory, const char* wildcard,
                                                            bool keepDirectory) = 0;
    virtual bool FindNext(IPlatformFileInfo* info) = 0;
    // -1 missing (or empty), 0 a folder, 1 anything else.
    virtual std::int32_t GetPathStatus(const char* path) = 0;
    virtual bool GetExecutablePath(IText& directory, IText& fileName) = 0;
    virtual bool CopyFile(const char* source, const char* target, bool overwrite) = 0;
    // Never replaces an existing target.
    virtual bool MoveFile(const char* source, const char* target, bool writeThrough) = 0;
    virtual bool DeleteFile(const char* path) = 0;
    // Never replaces an existing file.
    virtual bool RenameFile(const char* oldName, const char* newName) = 0;
    virtual std::int32_t DownloadFile(const char* source, const char* target) = 0;
    virtual void RegisterFileDownloader(IFileDownloader* downloader, std::int32_t type) = 0;
    virtual bool ExtractFileExt(const char* path, IText& out) = 0;
    virtual bool ExtractFileName(const char* path, IText& out) = 0;
    virtual bool ExtractFileNameNoExt(const char* path, IText& out) = 0;
    virtual bool ExtractFilePath(const char* path, IText& out) = 0;
    virtual bool IsPathRelative(const char* path) = 0;
    virtual bool MakePathRelative(const char* target, const char* base, IText& out, std::int32_t& upCount,
                                  std::int32_t& downCount) = 0;
    virtual bool MakePathRelative(const char* target, const char* base, IText& out) = 0;
    virtual bool MakePathAbsolute(const char* relativePath, const char* base, IText& out) = 0;
    // The path with one separator throughout: on this system every '\' becomes '/'.
    virtual void BackSlashPath(const char* path, IText& out) = 0;
    // 0: this system has no drive letters.
    virtual char GetCurrentDriveLetter() = 0;
    virtual bool IsWebAddress(const char* path) = 0;
    virtual bool ExtractWebSite(const char* address, IText& out) = 0;
    virtual bool ExtractWebFullPath(const char* address, IText& out) = 0;
    virtual bool ExtractWebFullPathNoPage(const char* address, IText& out) = 0;
    virtual bool ExtractWebPage(const char* address, IText& out) = 0;
    virtual bool ExtractWebPathNoPage(const char* address, IText& out) = 0;
    virtual bool IsArchivePath(const char* path) = 0;
    virtual bool ExtractArchiveLocation(const char* path, IText& out) = 0;
    // Type 1 "zip", 2 "tar"; 0 when the path names no archive member.
    virtual bool ExtractArchiveTypeAndPath(const char* path, std::int32_t& type, IText& innerPath) = 0;
};
