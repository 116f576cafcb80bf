#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/IOpRunner.h"

#include <cstdint>
#include <string>

// A runner that keeps the undo and redo history: the undoable ops that completed successfully and
// the undone ops that can be redone, newest last, each list bounded by its limit (15 by default).
class ORVELLE_API IUndoableOpRunner : public virtual IOpRunner
{
public:
    virtual bool CanUndo() = 0;
    // Empty when there is nothing to undo.
    virtual std::string GetUndoDescriptor() = 0;
    // Undoes the newest undoable op and drops it from the list, whatever the result; kMissingOp
    // when there is nothing to undo.
    virtual HRESULT Undo(bool asynchronous) = 0;
    virtual bool CanRedo() = 0;
    virtual std::string GetRedoDescriptor() = 0;
    virtual HRESULT Redo(bool asynchronous) = 0;
    // The limits are stored as given; the lists shrink to them one entry per later push.
    virtual std::int32_t SetUndoLimit(std::int32_t limit) = 0;
    virtual std::int32_t GetUndoLimit() = 0;
    virtual std::int32_t SetRedoLimit(std::int32_t limit) = 0;
    virtual std::int32_t GetRedoLimit() = 0;
};
