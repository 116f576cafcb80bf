#pragma once

#include "compat/Export.h"

#include <cstdint>

class IEvent;
class IOp;
class IState;

// Receives the debug output's records: finished texts, never formats, and ops, events and states
// of which only the identity is meant to be read. Called on whichever thread records, possibly on
// several at once.
class ORVELLE_API IDebugOutputListener
{
public:
    virtual ~IDebugOutputListener() = default;
    virtual void OnOutput(std::uint32_t value, const char* text) = 0;
    virtual void OnRecordAction(const char* name, const char* text) = 0;
    virtual void OnRecordCheckpoint(const char* name, const char* text) = 0;
    virtual void OnRecordComment(const char* area, const char* text) = 0;
    virtual void OnRecordOp(IOp* op) = 0;
    virtual void OnRecordEvent(IEvent* event) = 0;
    virtual void OnRecordStateChange(IState* left, IState* entered) = 0;
};
