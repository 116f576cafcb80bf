#pragma once

#include <cstddef>
#include <string>

// Private-profile (INI) files, the registry's fallback for a product without a company.
//
//   [Section]
//   Key=Value
//
// Section and key names compare without regard to ASCII case; blanks around names and values are
// dropped and a value wrapped in matching quotes loses them when read; lines starting with ';' are
// comments. Files are written with CR LF line ends and read with either ending.
//
// Where a file lies: an absolute path as given; a path starting with "./" or "../" from the current
// folder; any other name (a bare file name among them) inside the suite's settings folder
// (CWin32SystemInfo::ProductSettingsFolder), which is created when a value is written. '\' reads as
// '/'.
//
// A write replaces the whole file through a temporary file and a rename, under an advisory lock of
// the file's folder, so readers never see half a file and writers in several processes lose no
// change. New files are readable by their owner only.
class CPrivateProfile
{
public:
    // Values read are cut to this many bytes (never inside a UTF-8 character).
    static constexpr std::size_t kMaxValue = 4095;

    // The file a name stands for; empty for a null or empty name.
    static std::string ResolvePath(const char* fileName);

    // The key's value in the section, or the default when the file, section or key is missing (or
    // section or key is null).
    static std::string GetString(const char* section, const char* key, const char* defaultValue,
                                 const char* fileName);

    // Sets the key in the section, adding the section at the end of the file when missing. A null
    // key deletes the section with all its keys, a null value deletes the key; deleting what is not
    // there succeeds. False when the file cannot be written, the folder's lock is not had within 5
    // seconds, or a name or value would break the file's lines (a line break anywhere, ']' in a
    // section, '=' in a key, an empty key).
    static bool WriteString(const char* section, const char* key, const char* value, const char* fileName);
};
