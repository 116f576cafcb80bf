#pragma once

#include "framework/ui_framework/IOpObserver.h"
#include "framework/ui_framework/IUndoableOpRunner.h"
#include "framework/ui_framework/Op.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class COpCompleteOp;
class IPlatformLock;
class IRedoableOp;
class IUndoableOp;

// The operation runner ("Operation Runner", registered as 4610): runs the user-level ops of the
// module as its children, observes each in place of the op's own observer (and passes every
// notification on to it), removes finished ops on its completion op's thread and keeps the undo and
// redo history.
//
// The runner and its completion op hold each other: the owner stops the runner (Cancel) before it
// gives up its last reference.
//
// Locks: the runner's mutex serialises starting, adding and stopping, and is never held while an
// op runs. The observer table and the history lists each have their own guard, held only for the
// table or list step itself, never while an op or an observer is called.
class COpRunner : public virtual COp, public virtual IUndoableOpRunner, public virtual IOpObserver
{
public:
    static constexpr std::int32_t kId = 4610;
    static constexpr const char* kName = "Operation Runner";
    static constexpr std::int32_t kDefaultLimit = 15;

    // Builds the runner and starts it.
    COpRunner();
    // Stops a runner that is still started (4000 ms per op).
    ~COpRunner() override;

    // Stopping is the runner's cancel.
    HRESULT Cancel(std::int32_t waitMs) override;
    // The runner has no work of its own.
    HRESULT RunImp() override;

    HRESULT AddAndRun(IOp* op) override;
    HRESULT RemoveOp(IOp* op) override;

    bool CanUndo() override;
    std::string GetUndoDescriptor() override;
    HRESULT Undo(bool asynchronous) override;
    bool CanRedo() override;
    std::string GetRedoDescriptor() override;
    HRESULT Redo(bool asynchronous) override;
    std::int32_t SetUndoLimit(std::int32_t limit) override;
    std::int32_t GetUndoLimit() override;
    std::int32_t SetRedoLimit(std::int32_t limit) override;
    std::int32_t GetRedoLimit() override;

    void OnOpComplete(IOp* op, IData* output) override;
    void OnOpCancel(IOp* op, IData* output) override;
    void OnOpNotify(IOp* op, IData* output) override;
    void OnOpUndone(IOp* op, IData* output) override;
    void OnOpRedone(IOp* op, IData* output) override;

    // Makes a new completion op and starts its removal loop.
    HRESULT Start();
    // Cancels every op with the wait limit, gives each its own observer back, removes it, empties
    // both lists and ends the completion op.
    HRESULT Stop(std::int32_t waitMs);
    // Puts the runner in the place of the op's observer, remembering the one it replaces.
    void ObserveOp(IOp* op);

    // The lists drop their oldest entry when a push takes them beyond their limit.
    void PushUndo(IUndoableOp* op);
    // Ops that are not IRedoableOp are ignored.
    void PushRedo(IOp* op);
    // The newest entry while undo (redo) is possible, else empty.
    CRefPtr<IUndoableOp> PeekUndo();
    CRefPtr<IOp> PeekRedo();
    CRefPtr<IUndoableOp> PopUndo();
    CRefPtr<IOp> PopRedo();

private:
    // One op the runner observes: the op, held so that its address stays its own while the entry
    // lives, the observer it had before, how many of the runner's runs of it are unfinished, and how
    // many of those listed it among the runner's children (its child ops are observed unlisted).
    struct CObserved
    {
        CRefPtr<IOp> op;
        CRefPtr<IOpObserver> previous;
        std::int32_t registrations = 0;
        std::int32_t listings = 0;
    };

    IOpObserver* Self();
    CRefPtr<IOpObserver> PreviousObserver(IOp* op);
    void ObserveOp(IOp* op, bool listed);
    // Ends one registration of the op (all of them when all is set); when none is left, gives the
    // op its previous observer back. True when the registration ended had listed the op.
    bool ForgetOp(IOp* op, bool all);
    // Cancels what is still running of the ops observed and gives each its previous observer back.
    void ForgetAll(std::int32_t waitMs);
    // An op taken from the history is observed again while it is undone or redone, so that the runner
    // hears the result and moves it to the other list; the registration ends when the result arrives,
    // or when a synchronous run returned without one.
    void ObserveHistoryRun(IOp* op);
    void EndHistoryRun(IOp* op);
    bool IsChild(IOp* op);
    CRefPtr<COpCompleteOp> CompletionOp();
    void SetCompletionOp(CRefPtr<COpCompleteOp> completionOp);
    bool CanUndoLocked() const;
    bool CanRedoLocked() const;

    std::atomic<bool> m_started{false};
    // Null when it could not be made; adding then fails and stopping goes on without it.
    std::unique_ptr<IPlatformLock> m_lock;

    std::mutex m_completionGuard;
    CRefPtr<COpCompleteOp> m_completionOp;

    // Keyed by the op itself, not by its id: ops of one class share an id, and each must get its own
    // observer back.
    std::mutex m_observedGuard;
    std::unordered_map<IOp*, CObserved> m_observed;
    // Undo and redo runs under way, guarded by m_observedGuard.
    std::unordered_map<IOp*, std::int32_t> m_historyRuns;

    std::atomic<std::int32_t> m_undoLimit{kDefaultLimit};
    std::atomic<std::int32_t> m_redoLimit{kDefaultLimit};
    // Guards both lists: pushed by completing and undoing threads, popped by callers, cleared by Stop.
    std::mutex m_historyGuard;
    std::deque<CRefPtr<IUndoableOp>> m_undoList;
    // An IRedoableOp is no IRefCounted: each entry is held through its op.
    std::deque<CRefPtr<IOp>> m_redoList;
};
