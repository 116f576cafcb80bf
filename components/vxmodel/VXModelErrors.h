#pragma once

#include "compat/com/HResult.h"

#include <cstdint>
#include <string_view>

// The model store's own failure codes. The first sits just below the run; the others follow without
// gaps from 0x80050000.
enum eVXErrorCode : std::int32_t
{
    vxErrorUnexpected = static_cast<std::int32_t>(0x8004FFFF),
    vxErrorNotImplemented = static_cast<std::int32_t>(0x80050000),
    vxErrorOutOfMemory = static_cast<std::int32_t>(0x80050001),
    vxErrorInvalidArgument = static_cast<std::int32_t>(0x80050002),
    vxErrorNoInterface = static_cast<std::int32_t>(0x80050003),
    vxErrorInvalidPointer = static_cast<std::int32_t>(0x80050004),
    vxErrorInvalidHandle = static_cast<std::int32_t>(0x80050005),
    vxErrorOperationAborted = static_cast<std::int32_t>(0x80050006),
    vxErrorUnspecified = static_cast<std::int32_t>(0x80050007),
    vxErrorAccessDenied = static_cast<std::int32_t>(0x80050008),
    vxErrorPending = static_cast<std::int32_t>(0x80050009),
    vxErrorFileNotFound = static_cast<std::int32_t>(0x8005000A),
    vxErrorFileAlreadyExists = static_cast<std::int32_t>(0x8005000B),
    vxErrorInvalidName = static_cast<std::int32_t>(0x8005000C),
    vxErrorReverted = static_cast<std::int32_t>(0x8005000D),
    vxErrorTooManyOpenFiles = static_cast<std::int32_t>(0x8005000E),
    vxErrorStreamReadError = static_cast<std::int32_t>(0x8005000F),
    vxErrorUserStop = static_cast<std::int32_t>(0x80050010),
    vxErrorUnsupportedFile = static_cast<std::int32_t>(0x80050011),
    vxErrorIndexOutOfRange = static_cast<std::int32_t>(0x80050012),
    vxErrorInvalidGUID = static_cast<std::int32_t>(0x80050013),
    vxError64 = static_cast<std::int32_t>(0x80050014),
};

// The access modes that Create, Open and Load take: the compound file's own access values.
enum eVXFileOpenMode : std::int32_t
{
    vxFileRead = 0,
    vxFileWrite = 1,
    vxFileReadWrite = 2,
};

// The description of the store error named `name` ("vxErrorInvalidPointer" → "Invalid pointer."), or
// an empty view when there is no such constant.
std::u16string_view VXErrorDescription(std::u16string_view name);
