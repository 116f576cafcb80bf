#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/IUndoableOp.h"
#include "framework/ui_framework/Op.h"

#include <mutex>
#include <string>

// The base of undoable ops: runs like any op and adds the undo step, now or on its own thread.
// Undoing does not change the op's running and finished state; the runner undoes only ops that
// have completed.
class ORVELLE_API CUndoableOp : public virtual COp, public virtual IUndoableOp
{
public:
    CUndoableOp() = default;
    ~CUndoableOp() override;

    HRESULT Undo(bool asynchronous) override;
    std::string GetUndoDescriptor() override;

    // The undo step in the calling thread; tells the observer when it succeeds.
    HRESULT UndoNow();
    // The procedure of an asynchronous undo; gives back the reference Undo took for it.
    static std::int32_t UndoThreadProc(CUndoableOp* op);

protected:
    // A concrete op names its undo step ("Undo" until it does).
    void SetUndoDescriptor(const char* descriptor);

private:
    void ReplaceUndoThread(CRefPtr<IPlatformThread> thread);

    std::mutex m_guard;
    std::string m_undoDescriptor = "Undo";
    // The thread of the last asynchronous undo.
    CRefPtr<IPlatformThread> m_undoThread;
};
