#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

class IDebugOutputListener;
class IEvent;
class IOp;
class IState;

// The channel for developer-facing records: comments under an area name, named actions and
// checkpoints, the ops that run, posted events and state changes. Every record goes to the one
// attached listener; without a listener records are dropped. Safe to call from any thread.
class ORVELLE_API IDebugOutput : public virtual IRefCounted
{
public:
    // The value is passed to the listener unchanged and carries no meaning of its own. A free-form
    // line under an area name is RecordComment's.
    virtual void Output(std::uint32_t value, const char* format, ...)
        __attribute__((format(printf, 3, 4))) = 0;
    // Neither owned nor counted: the listener stays alive while attached. Null detaches it.
    virtual void SetListener(IDebugOutputListener* listener) = 0;
    virtual void RecordAction(const char* name, const char* format, ...)
        __attribute__((format(printf, 3, 4))) = 0;
    virtual void RecordCheckpoint(const char* name, const char* format, ...)
        __attribute__((format(printf, 3, 4))) = 0;
    // area: a dotted name or the class and method ("OpRunner", "Logic.Undo").
    virtual void RecordComment(const char* area, const char* format, ...)
        __attribute__((format(printf, 3, 4))) = 0;
    // Ops that are CNonRecordableOp are skipped.
    virtual void RecordOp(IOp* op) = 0;
    // Progress events (CProgressEvt) are skipped.
    virtual void RecordEvent(IEvent* event) = 0;
    virtual void RecordStateChange(IState* left, IState* entered) = 0;
};
