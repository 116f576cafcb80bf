#pragma once

#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Error.h"
#include "shared/system/StringVector.h"
#include "shared/system/Text.h"

ORVELLE_DECLARE_ERROR(CStringUtilError, CError);

class IText;

// The file-name helpers used across the suite. Paths are read with either separator and written
// with '/'.

// The files of a folder (never its sub-folders), in byte order of their names, optionally with the
// files of every sub-folder in place of it (symbolic links to folders are not followed). Names
// beginning with '.' are hidden files and are left out. With a filter, only files whose extension
// equals it (or, with prefix match, begins with it) ignoring case. Each file is listed as: its full
// path (fullPath and withExtension), its full path without extension (fullPath), its name
// (withExtension), or its name without extension. Null for a null or empty folder; empty for a
// folder that cannot be read.
CRefPtr<CStringVector> GetAllFiles(const char* folder, bool fullPath, bool withExtension, bool recurse,
                                   const char* extensionFilter, bool prefixMatch);

// Folder (before the last separator), name and extension (after the name's last dot) of a path.
// Every output may be null; those given are emptied first.
void SplitPath(const char* path, IText* folder, IText* name, IText* extension);

// Creates every folder of the path. A leading drive ("C:") or network share ("//server/share") is
// taken as it is and never created. False for a path without a separator, or as soon as a folder
// can neither be found nor created (the folders made so far stay).
bool CreateDirectoryTree(const char* path);

// The names of the sub-folders of a folder, in byte order, without "." and "..". Null for a null or
// empty folder; empty for a folder that cannot be read.
CRefPtr<CStringVector> GetSubDirectories(const char* folder);

// The base of a raw scan file: folder and name without extension, and without the "_Raising" or
// "_Falling" ending of the name. Empty for a null path.
CText GetDATFileBaseName(const char* path);
