#pragma once

#include <cstdint>

// The three hives of the store. Their files live in folders that move with
// environment variables (see RegistryStore.h).
enum class ERegistryHive
{
    CurrentUser,  // HKEY_CURRENT_USER: this user's settings
    LocalMachine, // HKEY_LOCAL_MACHINE: settings for all users
    ClassesRoot,  // HKEY_CLASSES_ROOT: COM class registrations
};

// Value types keep the platform's numbers so that callers can show them.
enum class ERegistryType : std::uint32_t
{
    None = 0,
    String = 1, // REG_SZ
    DWord = 4,  // REG_DWORD
};

// Results keep the platform's error numbers, so that callers can print them
// as error codes and turn them into HRESULTs.
enum class ERegistryResult : std::int32_t
{
    Success = 0,
    FileNotFound = 2,
    AccessDenied = 5,
    InvalidHandle = 6,
    NotEnoughMemory = 8,
    InvalidParameter = 87,
    MoreData = 234,
    NoMoreItems = 259,
    BadDatabase = 1009,
    CantRead = 1012,
    CantWrite = 1013,
    KeyDeleted = 1018,
    PossibleDeadlock = 1131, // a change asked for while this thread holds the hive's write lock
    Timeout = 1460,
    UnsupportedType = 1630,
};

// A short English text for a result, for error messages.
const char* RegistryResultText(ERegistryResult result);

// The root names as the registry paths spell them ("HKEY_CURRENT_USER" ...).
const char* RegistryHiveName(ERegistryHive hive);
// Parses an exact root name; false for any other text (such as "HKEY_USERS").
bool RegistryHiveFromName(const char* name, ERegistryHive& hive);
