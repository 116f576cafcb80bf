#include "compat/registry/RegistryTypes.h"

#include <cstring>
#include <initializer_list>

const char* RegistryResultText(ERegistryResult result)
{
    switch (result)
    {
    case ERegistryResult::Success:
        return "The operation completed successfully.";
    case ERegistryResult::FileNotFound:
        return "The system cannot find the file specified.";
    case ERegistryResult::AccessDenied:
        return "Access is denied.";
    case ERegistryResult::InvalidHandle:
        return "The handle is invalid.";
    case ERegistryResult::NotEnoughMemory:
        return "Not enough memory resources are available to process this command.";
    case ERegistryResult::InvalidParameter:
        return "The parameter is incorrect.";
    case ERegistryResult::MoreData:
        return "More data is available.";
    case ERegistryResult::NoMoreItems:
        return "No more data is available.";
    case ERegistryResult::BadDatabase:
        return "The configuration registry database is corrupt.";
    case ERegistryResult::CantRead:
        return "The configuration registry key could not be read.";
    case ERegistryResult::CantWrite:
        return "The configuration registry key could not be written.";
    case ERegistryResult::KeyDeleted:
        return "Illegal operation attempted on a registry key that has been marked for deletion.";
    case ERegistryResult::PossibleDeadlock:
        return "A potential deadlock condition has been detected.";
    case ERegistryResult::Timeout:
        return "This operation returned because the timeout period expired.";
    case ERegistryResult::UnsupportedType:
        return "Data of this type is not supported.";
    }
    return "Unknown registry error.";
}

const char* RegistryHiveName(ERegistryHive hive)
{
    switch (hive)
    {
    case ERegistryHive::CurrentUser:
        return "HKEY_CURRENT_USER";
    case ERegistryHive::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case ERegistryHive::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    }
    return "";
}

bool RegistryHiveFromName(const char* name, ERegistryHive& hive)
{
    if (name == nullptr)
    {
        return false;
    }
    for (ERegistryHive candidate :
         {ERegistryHive::CurrentUser, ERegistryHive::LocalMachine, ERegistryHive::ClassesRoot})
    {
        if (std::strcmp(name, RegistryHiveName(candidate)) == 0)
        {
            hive = candidate;
            return true;
        }
    }
    return false;
}
