#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/IOp.h"

// The one place where the user-level ops of a module run: the runner keeps each op alive until it
// has finished, stands in as its observer (passing every notification on to the op's own
// observer), and removes finished ops in the background.
class ORVELLE_API IOpRunner : public virtual IOp
{
public:
    // Adds the op as the runner's child and runs it with its own asynchronous flag; returns the
    // run's status. kMissingOp for a null op, E_FAIL when it could not be added or started.
    virtual HRESULT AddAndRun(IOp* op) = 0;
    // Waits for the op's thread, gives the op its own observer back and drops it from the children.
    virtual HRESULT RemoveOp(IOp* op) = 0;
};
