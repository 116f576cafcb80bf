#pragma once

// What the two probe modules of the module isolation test offer the test program.

#include "shared/system/Error.h"

#include <cstdint>

// Thrown by one module and caught by type in another.
ORVELLE_DECLARE_ERROR(CModuleProbeError, CError);

struct ModuleProbe;
using ModuleProbeEntry = void (*)(ModuleProbe* probe);

struct ModuleProbe
{
    enum EAction
    {
        eReport,        // fill in the module's factory and thread numbers
        eThrow,         // throw a CModuleProbeError with the message below
        eCatchFromPeer, // call the peer with eThrow and catch its error by type
    };
    EAction action = eReport;
    // In: the peer module's entry (for eCatchFromPeer) and the message to throw.
    ModuleProbeEntry peer = nullptr;
    const char* message = nullptr;
    // Out.
    const void* factory = nullptr;
    std::int32_t firstThreadNumber = -1;
    std::int32_t secondThreadNumber = -1;
    bool caughtAsProbeError = false;
    bool caughtAsError = false;
    char caughtMessage[CError::kMaxMessage + 1] = {};
};

// The one entry point each probe module exports.
#define MODULE_PROBE_ENTRY "ProbeModule"
