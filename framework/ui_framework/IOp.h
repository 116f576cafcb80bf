#pragma once

#include "compat/Export.h"
#include "compat/com/HResult.h"
#include "framework/ui_framework/IComposite.h"
#include "framework/ui_framework/IIdentity.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

class IData;
class IOpObserver;
class ISettings;

// Returned where an op is missing or there is nothing to undo or redo.
constexpr HRESULT kMissingOp = MakeHResult(0x80004236u);

// Completion and cancel callbacks receive a new reference to the op's output (empty when it has
// none); they may copy the pointer but must not keep its address.
using OpCallback = void (*)(CRefPtr<IData>* output);

// The interface every op offers. An op does its own work (RunImp), then runs its child ops, then
// signals completion; it runs in the caller's thread or on a platform thread of its own.
// Statuses are negative on failure.
class ORVELLE_API IOp : public virtual IRefIdentifiable, public virtual IComposite
{
public:
    // Runs the op to its end in the calling thread, or starts it on its own thread and returns 0.
    virtual HRESULT Run(bool asynchronous) = 0;
    // Marks the op finished, cancels its children and asks its thread to stop, waiting up to waitMs
    // for it. E_FAIL when the thread did not stop in time (it is never killed).
    virtual HRESULT Cancel(std::int32_t waitMs) = 0;
    virtual bool IsRunning() = 0;
    virtual void SetRunning(bool running) = 0;
    // True once the op has completed or been cancelled. Long work in RunImp polls it to honour a
    // cancel.
    virtual bool IsFinished() = 0;
    // True at once when the op is not running; otherwise false when waitMs passes before the op
    // completes.
    virtual bool Wait(std::int32_t waitMs) = 0;
    // The data getters hand out no new reference.
    virtual IData* GetInput() = 0;
    virtual void SetInput(IData* input) = 0;
    virtual void SetOutput(IData* output) = 0;
    virtual IData* GetOutput() = 0;
    virtual ISettings* GetSettings() = 0;
    virtual void SetSettings(ISettings* settings) = 0;
    // The one observer, held without a reference.
    virtual IOpObserver* GetObserver() = 0;
    virtual void SetObserver(IOpObserver* observer) = 0;
    // The mode the op's owner prefers; the runner and a parent op run the op with it.
    virtual bool IsAsynchronous() = 0;
    virtual bool SetAsynchronous(bool asynchronous) = 0;
    // The op's own work, supplied by every concrete op.
    virtual HRESULT RunImp() = 0;
    // The setters return the value they were given.
    virtual OpCallback SetCompletionCallback(OpCallback callback) = 0;
    virtual OpCallback SetCancelCallback(OpCallback callback) = 0;
    // When set, completion is signalled right after RunImp, before the children run.
    virtual bool GetCompleteBeforeChildren() = 0;
    virtual bool SetCompleteBeforeChildren(bool completeBeforeChildren) = 0;
    // When set, every child gets this op's settings before it runs.
    virtual bool GetPassSettings() = 0;
    virtual bool SetPassSettings(bool passSettings) = 0;
    // The platform thread number of the op's thread; -1 when it has none.
    virtual std::int32_t GetThreadId() = 0;
    // The thread number of the last asynchronous run; -1 before the first.
    virtual std::int32_t GetLastThreadId() = 0;
};
