#pragma once

#include <string>

// How paths meet the file system here. Stored paths come from the Windows suite as well as from
// this one, so both separators are read and '/' is written. A drive letter ("C:") is kept as text
// and never names anything on disk. Stored file names may differ in case from the names on disk:
// where the exact name is missing, a name that differs only in ASCII case stands in for it.
namespace NativePath
{
bool IsSeparator(char c);
// Every '\' becomes '/'; null gives the empty text.
std::string Normalize(const char* path);
// "X:" at the start, X a letter.
bool HasDrivePrefix(const std::string& path);
// Normalize, then each part of the path that does not exist with its exact name is replaced by the
// entry of its folder that matches it ignoring case (the first in byte order when several do). Parts
// after the first one that matches nothing stay as given. A path with a drive letter comes back
// normalized only.
std::string ResolveCase(const char* path);
// The entry of the folder whose name equals name ignoring ASCII case, preferring the exact name;
// empty when there is none or the folder cannot be read. The folder "" is the current folder.
std::string FindEntryNoCase(const std::string& folder, const std::string& name);
// True when the ASCII-folded texts are equal.
bool EqualNoCase(const std::string& a, const std::string& b);
// Folder and name of a normalized path split at its last '/': "a/b" gives "a" and "b", "/b" gives
// "/" and "b", "b" gives "" and "b".
void SplitLast(const std::string& path, std::string& folder, std::string& name);
} // namespace NativePath
