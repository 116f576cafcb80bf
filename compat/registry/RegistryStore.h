#pragma once

#include "compat/registry/RegistryHive.h"
#include "compat/registry/RegistryTypes.h"

#include <functional>
#include <memory>
#include <string>

// Where the hive files live and how they are read and replaced.
//
// Locations (each checked on every call, so tests can point them at a scratch
// folder):
// - this user's hive "user.reg" and the class hive "classes.reg" in
//   $ORVELLE_REGISTRY_DIR, by default $XDG_CONFIG_HOME/Varnholt/Orvelle/registry
//   ($HOME/.config when XDG_CONFIG_HOME is unset);
// - the all-users hive "machine.reg" in $ORVELLE_MACHINE_REGISTRY_DIR, by
//   default /var/lib/Varnholt/Orvelle/registry. Setting
//   ORVELLE_MACHINE_REGISTRY_READONLY=1 refuses every change to it, as for a
//   user without the right to change machine settings.
//
// Readers never lock: a hive file is only ever replaced whole by rename, so
// a reader sees either the old or the new file. Writers serialise on an
// advisory lock file beside the hive (flock, also between processes), read
// the current file, change it, write a temporary file in the same folder,
// flush it and rename it over the hive. User and class hives are owner-only
// (0600, folder 0700); the machine hive is readable by all users (0644).
//
// After each save the same text is written, just as safely, to the last good
// copy "<hive>.good" beside the hive. A hive file that is damaged (a line that
// cannot be read) is moved aside to "<hive>.damaged-<UTC time>", reported, and
// replaced by the last good copy (or by nothing, an empty hive, when there is
// none), so that one bad line never makes a hive unusable. Where the file may
// not be changed, the last good copy is read in its place. Parsed hives are
// cached while the file holds the same text.
class CRegistryStore
{
public:
    static std::string HiveFolder(ERegistryHive hive);
    static std::string HiveFile(ERegistryHive hive);

    // The current contents of the hive (empty when its file does not exist).
    static ERegistryResult Read(ERegistryHive hive, std::shared_ptr<const CRegistryHive>& contents);

    // Whether changes to the hive are allowed at all (AccessDenied when not).
    static ERegistryResult CheckWritable(ERegistryHive hive);

    // Runs `change` on a copy of the current contents under the hive's write
    // lock and saves the copy when `change` succeeds and says it changed
    // something. The lock wait is bounded (Timeout). `change` must not change
    // the same hive again: such a change would wait for the lock its own
    // caller holds, and fails at once with PossibleDeadlock instead.
    using FChange = std::function<ERegistryResult(CRegistryHive& hive, bool& changed)>;
    static ERegistryResult Update(ERegistryHive hive, const FChange& change);

    // Where reports of damaged hives go (one line of text each, naming the
    // file and what was wrong with it); standard error when none is set.
    // Returns the handler it replaces. Each module that links the store has
    // its own handler.
    using FReport = std::function<void(const std::string& message)>;
    static FReport SetReportHandler(FReport handler);
};
