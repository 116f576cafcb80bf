#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

class IData;
class IOp;

// Told what happened to an op: by the op itself (completion, cancel), by undoable ops (undone,
// redone) and, forwarded, by the operation runner. Each call passes the op and its output (may be
// null) and runs on the thread that completed, cancelled or undid the op.
class ORVELLE_API IOpObserver : public virtual IRefCounted
{
public:
    virtual void OnOpComplete(IOp* op, IData* output) = 0;
    virtual void OnOpCancel(IOp* op, IData* output) = 0;
    // A further notification that the op framework itself never sends; the runner forwards it.
    virtual void OnOpNotify(IOp* op, IData* output) = 0;
    virtual void OnOpUndone(IOp* op, IData* output) = 0;
    virtual void OnOpRedone(IOp* op, IData* output) = 0;
};
