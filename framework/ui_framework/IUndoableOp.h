#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/IOp.h"

#include <string>

// An op that can take its effect back. The runner keeps the undoable ops that completed
// successfully on its undo list.
class ORVELLE_API IUndoableOp : public virtual IOp
{
public:
    // Runs the undo step now, or on a new thread of its own (returning 0 at once). A successful
    // step tells the op's observer (OnOpUndone).
    virtual HRESULT Undo(bool asynchronous) = 0;
    // For menus and tool tips.
    virtual std::string GetUndoDescriptor() = 0;
    // The undo step, supplied by every concrete undoable op.
    virtual HRESULT UndoImp() = 0;
};
