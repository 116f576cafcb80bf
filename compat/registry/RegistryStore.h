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
    // something. The lock wait is bounded (Timeout).
    using FChange = std::function<ERegistryResult(CRegistryHive& hive, bool& changed)>;
    static ERegistryResult Update(ERegistryHive hive, const FChange& change);
};
