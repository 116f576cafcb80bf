#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"

#include <string>
#include <vector>

// The files a model keeps beside its model file: working files ("<model>~<n>") that hold the open
// model, and save files ("<model>~save<n>") that a save writes before it replaces the model file.
// Every name is taken with create-exclusive semantics, so two models of one process or of two
// processes never share one. A file that a live model holds is locked by its compound file; a file
// without that lock that is older than its model file was left by a run that ended without Close.
class CWorkingFiles
{
public:
    // The longest file name the archive keeps, in UTF-16 units; longer names are refused.
    static constexpr std::size_t kMaxName = 259;
    // How many numbers one search for a free name tries.
    static constexpr int kCandidates = 100;

    enum class EKind
    {
        Working,
        Save,
    };

    struct SLeftover
    {
        std::u16string name;
        EKind kind = EKind::Working;
        // Older than the model file: a later save has superseded it. Without a model file a leftover
        // is never stale: it may hold the only copy of a model that was never saved.
        bool stale = false;
    };

    // The next name of the process-wide counter for `modelFile` ("%s~%d", or "%s_bak%d" for a backup).
    // STG_E_INVALIDNAME when the name would pass kMaxName.
    static HRESULT NextName(const std::u16string& modelFile, bool backup, std::u16string& name);

    // Takes the first free name of up to kCandidates and creates it empty (kind Working or Save).
    static HRESULT CreateFree(const std::u16string& modelFile, EKind kind, std::u16string& name);

    // Takes the first free working-file name and copies `modelFile` to it. A model file that cannot be
    // read ends the search at once with its code.
    static HRESULT CopyToFree(const std::u16string& modelFile, std::u16string& name);

    // Flushes `from` to disk, gives it the permissions of `to` when that exists, renames it over `to`
    // and flushes the folder. On a failure `to` is as it was.
    static HRESULT Replace(const std::u16string& from, const std::u16string& to);

    static void Remove(const std::u16string& name);

    // The file a symbolic link names, so that a save replaces that file and keeps the link; any other
    // name as it is.
    static std::u16string ResolveLinks(const std::u16string& name);

    // The working and save files beside `modelFile` that no live model holds.
    static std::vector<SLeftover> FindLeftovers(const std::u16string& modelFile);

    // Removes the leftovers that no live model holds and that are older than the model file (or
    // whatever kind they are, with `all`); answers the names removed.
    static std::vector<std::u16string> RemoveLeftovers(const std::u16string& modelFile, bool all);

    // The file system's path of a model file name: UTF-8, a backslash taken as a separator.
    static std::string PathOf(const std::u16string& name);
};
