#include "framework/ui_framework/OpRunner.h"

#include "framework/ui_framework/IRedoableOp.h"
#include "framework/ui_framework/IUndoableOp.h"
#include "framework/ui_framework/OpCompleteOp.h"
#include "shared/platform/IPlatformLock.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/Error.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/LocalLock.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kFile = "OpRunner";
constexpr const char* kUnknownLong = " An unknown (...) error occurred.";
constexpr std::int32_t kLockTimeoutMs = 15000;
constexpr std::int32_t kRemovalWaitMs = 4000;
constexpr std::int32_t kCompletionWaitMs = 5000;
constexpr std::int32_t kDestructionStopMs = 4000;

// Holds the runner's mutex for a scope when it could be taken in time.
class CTimedLock
{
public:
    CTimedLock(IPlatformLock* lock, std::int32_t timeoutMs) : m_lock(lock)
    {
        try
        {
            m_held = m_lock->Lock(timeoutMs);
        }
        catch (...)
        {
            // An abandoned mutex now belongs to this thread: give it back before passing the failure on.
            m_lock->Unlock();
            throw;
        }
    }
    CTimedLock(const CTimedLock&) = delete;
    CTimedLock& operator=(const CTimedLock&) = delete;
    ~CTimedLock()
    {
        if (m_held)
        {
            m_lock->Unlock();
        }
    }
    bool IsHeld() const { return m_held; }

private:
    IPlatformLock* m_lock;
    bool m_held = false;
};

// For guards that give COM errors no wording of their own: a framework error becomes the cause,
// anything else adds the suffix.
CError* WrapCaught(int line, const char* message, const char* suffix)
{
    try
    {
        throw;
    }
    catch (CError* inner)
    {
        return NewError<CError>(inner, kFile, line, "%s", message);
    }
    catch (...)
    {
        return NewError<CError>(nullptr, kFile, line, "%s%s", message, suffix);
    }
}

void HandleCaught(int line, const char* message, EComText com, std::int32_t severity, const char* topic)
{
    CError::HandleAndDelete(WrapCurrentError<CError>(kFile, line, message, com, EUnknownText::Short),
                            severity, topic);
}

void WriteComment(const char* format)
{
    if (CRefPtr<IDebugOutput> debugOutput = SystemGetDebugOutput())
    {
        debugOutput->RecordComment("OpRunner", format, COpRunner::kName);
    }
}
} // namespace

COpRunner::COpRunner() : CRefIdentifiable(kId, kName)
{
    try
    {
        m_lock = CPlatformFactory::GetSingleton()->CreateMutex();
        VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(kFile, __LINE__,
                                                      "Failed in method COpRunner::COpRunner",
                                                      EComText::AppendAfterTwoBlanks, EUnknownText::Short));
    }
    Start();
}

COpRunner::~COpRunner()
{
    try
    {
        WriteComment("**** STOPPING OP RUNNER: %s");
        if (m_started)
        {
            Stop(kDestructionStopMs);
        }
        WriteComment("**** OP RUNNER STOPPED! %s");
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(kFile, __LINE__,
                                                      "Failed in method COpRunner::~COpRunner",
                                                      EComText::AppendAfterTwoBlanks, EUnknownText::Short));
    }
}

HRESULT COpRunner::Cancel(std::int32_t waitMs)
{
    return Stop(waitMs);
}

HRESULT COpRunner::RunImp()
{
    return S_OK;
}

HRESULT COpRunner::Start()
{
    try
    {
        m_started = true;
        CRefPtr<COpCompleteOp> completionOp(new COpCompleteOp(this));
        SetCompletionOp(completionOp);
        completionOp->SetAsynchronous(true);
        AddAndRun(completionOp.Get());
        return S_OK;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "Op Runner unable to start.", EComText::WholeMessage, eSeverityBug,
                     "Logic.Op.Run");
        return E_FAIL;
    }
}

HRESULT COpRunner::AddAndRun(IOp* op)
{
    if (!op)
    {
        return kMissingOp;
    }
    try
    {
        std::int32_t added = 0;
        {
            VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
            CTimedLock lock(m_lock.get(), kLockTimeoutMs);
            if (!lock.IsHeld())
            {
                throw NewError<CError>(nullptr, kFile, __LINE__, "Timed out while trying to acquire lock");
            }
            // The mutex is re-entrant: Start adds its completion op through here as well.
            if (!m_started)
            {
                Start();
            }
            added = AddChild(op);
        }
        if (added < 0)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__,
                                   "Operation Runner had trouble adding a child operation to run.");
        }
        ObserveOp(op, true);
        for (std::uint32_t position = 0; position < op->GetChildCount(); ++position)
        {
            if (IOp* child = dynamic_cast<IOp*>(op->GetChild(position)))
            {
                ObserveOp(child, false);
            }
        }
        return op->Run(op->IsAsynchronous());
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCaught(__LINE__, "Unable to add and run a new operation using the Operation Runner.", ""));
        return E_FAIL;
    }
}

HRESULT COpRunner::RemoveOp(IOp* op)
{
    if (!op)
    {
        return S_OK;
    }
    try
    {
        if (COp* base = dynamic_cast<COp*>(op))
        {
            if (!base->WaitForThread(kRemovalWaitMs))
            {
                base->Cancel(kRemovalWaitMs);
            }
        }
        // Children are removed by id: with several ops of one id listed, the one removed may be
        // another of them, whose own removal then takes this one. Either way each listing goes
        // once, and a child op of a running op, which was never listed, takes none.
        if (ForgetOp(op, false))
        {
            ReplaceChild(op, nullptr);
        }
        return S_OK;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "Op Runner not able to remove a child operation.", EComText::WholeMessage,
                     eSeveritySilent, "Logic.Op");
        return E_FAIL;
    }
}

void COpRunner::ObserveOp(IOp* op)
{
    ObserveOp(op, false);
}

void COpRunner::ObserveOp(IOp* op, bool listed)
{
    CRefPtr<IOp> heldOp = CRefPtr<IOp>::FromBorrowed(op);
    CRefPtr<IOpObserver> previous;
    {
        // The op's own lock is taken inside this guard and never the other way round, so reading the
        // observer, recording it and taking its place is one step for every other runner thread.
        std::lock_guard<std::mutex> guard(m_observedGuard);
        IOpObserver* current = op->GetObserver();
        if (current && current != Self())
        {
            previous = CRefPtr<IOpObserver>::FromBorrowed(current);
        }
        CObserved& entry = m_observed[op];
        if (entry.registrations == 0)
        {
            std::swap(entry.op, heldOp);
        }
        // An observer the op was given since the runner last took its place is the one to give back.
        if (entry.registrations == 0 || previous)
        {
            std::swap(entry.previous, previous);
        }
        ++entry.registrations;
        entry.listings += listed ? 1 : 0;
        op->SetObserver(Self());
    }
    // References replaced above are given back here, outside the guard.
}

bool COpRunner::ForgetOp(IOp* op, bool all)
{
    CObserved removed;
    std::lock_guard<std::mutex> guard(m_observedGuard);
    auto found = m_observed.find(op);
    if (found == m_observed.end())
    {
        return false;
    }
    const bool listed = found->second.listings > 0;
    if (listed)
    {
        --found->second.listings;
    }
    if (!all && --found->second.registrations > 0)
    {
        return listed;
    }
    removed = std::move(found->second);
    m_observed.erase(found);
    // A finished op no longer points at the runner, which may be gone when the op runs again.
    if (op->GetObserver() == Self())
    {
        op->SetObserver(removed.previous.Get());
    }
    // removed is destroyed after the guard is released (declared before it).
    return listed;
}

void COpRunner::ForgetAll(std::int32_t waitMs)
{
    std::vector<CRefPtr<IOp>> observed;
    {
        std::lock_guard<std::mutex> guard(m_observedGuard);
        for (const auto& [op, entry] : m_observed)
        {
            observed.push_back(entry.op);
        }
    }
    // Ops no longer listed (removed in place of another of their id) and child ops still running.
    for (const CRefPtr<IOp>& op : observed)
    {
        if (op->IsRunning())
        {
            op->Cancel(waitMs);
        }
    }

    std::unordered_map<IOp*, CObserved> removed;
    std::lock_guard<std::mutex> guard(m_observedGuard);
    for (auto& [op, entry] : m_observed)
    {
        if (op->GetObserver() == Self())
        {
            op->SetObserver(entry.previous.Get());
        }
    }
    removed.swap(m_observed);
    m_historyRuns.clear();
}

CRefPtr<IOpObserver> COpRunner::PreviousObserver(IOp* op)
{
    std::lock_guard<std::mutex> guard(m_observedGuard);
    auto found = m_observed.find(op);
    if (found != m_observed.end())
    {
        return found->second.previous;
    }
    // Told after the op was removed (a cancel that waited for the op's end): the op points at its
    // own observer again.
    IOpObserver* current = op->GetObserver();
    return current == Self() ? CRefPtr<IOpObserver>() : CRefPtr<IOpObserver>::FromBorrowed(current);
}

IOpObserver* COpRunner::Self()
{
    return static_cast<IOpObserver*>(this);
}

bool COpRunner::IsChild(IOp* op)
{
    IComposite* node = op;
    for (std::uint32_t position = 0; position < GetChildCount(); ++position)
    {
        if (GetChild(position) == node)
        {
            return true;
        }
    }
    return false;
}

void COpRunner::OnOpComplete(IOp* op, IData* output)
{
    try
    {
        CRefPtr<IOpObserver> previous = PreviousObserver(op);
        if (previous && previous.Get() != Self())
        {
            previous->OnOpComplete(op, output);
        }
        if (IUndoableOp* undoable = dynamic_cast<IUndoableOp*>(op))
        {
            // Only work that was done can be taken back.
            COp* base = dynamic_cast<COp*>(op);
            if (!base || SUCCEEDED(base->GetResult()))
            {
                PushUndo(undoable);
            }
        }
        if (!dynamic_cast<COpCompleteOp*>(op))
        {
            if (CRefPtr<COpCompleteOp> completionOp = CompletionOp())
            {
                completionOp->AddOp(op);
            }
            else
            {
                RemoveOp(op);
            }
        }
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCaught(__LINE__, "Operation Runner had trouble recognizing that an operation has completed.",
                       kUnknownLong));
    }
}

void COpRunner::OnOpCancel(IOp* op, IData* output)
{
    try
    {
        // A cancelled op stays a child until its run ends (its completion removes it) or the runner stops.
        if (CRefPtr<IOpObserver> previous = PreviousObserver(op); previous && previous.Get() != Self())
        {
            previous->OnOpCancel(op, output);
        }
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCaught(__LINE__, "Operation Runner had trouble recognizing that an operation has stopped.",
                       kUnknownLong));
    }
}

void COpRunner::OnOpNotify(IOp* op, IData* output)
{
    if (CRefPtr<IOpObserver> previous = PreviousObserver(op); previous && previous.Get() != Self())
    {
        previous->OnOpNotify(op, output);
    }
}

void COpRunner::OnOpUndone(IOp* op, IData*)
{
    if (dynamic_cast<IRedoableOp*>(op))
    {
        PushRedo(op);
    }
    EndHistoryRun(op);
}

void COpRunner::OnOpRedone(IOp* op, IData*)
{
    if (IUndoableOp* undoable = dynamic_cast<IUndoableOp*>(op))
    {
        PushUndo(undoable);
    }
    EndHistoryRun(op);
}

void COpRunner::ObserveHistoryRun(IOp* op)
{
    ObserveOp(op, false);
    std::lock_guard<std::mutex> guard(m_observedGuard);
    ++m_historyRuns[op];
}

void COpRunner::EndHistoryRun(IOp* op)
{
    {
        std::lock_guard<std::mutex> guard(m_observedGuard);
        auto found = m_historyRuns.find(op);
        if (found == m_historyRuns.end())
        {
            return;
        }
        if (--found->second == 0)
        {
            m_historyRuns.erase(found);
        }
    }
    ForgetOp(op, false);
}

HRESULT COpRunner::Stop(std::int32_t waitMs)
{
    try
    {
        CLocalLock lock;
        if (!m_lock || FAILED(lock.Lock(m_lock.get(), true, kLockTimeoutMs)))
        {
            CError::HandleAndDelete(
                NewError<CError>(nullptr, kFile, __LINE__,
                                 "Op Runner unable to acquire it's internal lock in the Stop "
                                 "method.  Continuing with the stop call anyway."),
                eSeveritySilent, "Logic.Op.Run");
        }

        if (CRefPtr<COpCompleteOp> completionOp = CompletionOp())
        {
            // The empty item ends its loop once the ops queued before it are removed.
            completionOp->AddOp(nullptr);
            if (!completionOp->Wait(kCompletionWaitMs))
            {
                completionOp->Cancel(kCompletionWaitMs);
            }
            ForgetOp(completionOp.Get(), true);
            if (IsChild(completionOp.Get()))
            {
                ReplaceChild(completionOp.Get(), nullptr);
            }
        }

        while (GetChildCount() > 0)
        {
            COp* child = dynamic_cast<COp*>(GetChild(0));
            if (!child)
            {
                break;
            }
            CRefPtr<COp> held = CRefPtr<COp>::FromBorrowed(child);
            child->Cancel(waitMs);
            ForgetOp(child, true);
            // The first child is the first one with its id, so this removes exactly it.
            if (ReplaceChild(child, nullptr) < 0)
            {
                break;
            }
        }
        ForgetAll(waitMs);

        std::deque<CRefPtr<IUndoableOp>> undoList;
        std::deque<CRefPtr<IOp>> redoList;
        {
            std::lock_guard<std::mutex> guard(m_historyGuard);
            undoList.swap(m_undoList);
            redoList.swap(m_redoList);
        }
        undoList.clear();
        redoList.clear();

        if (CRefPtr<COpCompleteOp> completionOp = CompletionOp())
        {
            completionOp->Cancel(waitMs);
            std::this_thread::yield();
        }
        SetCompletionOp(nullptr);
        m_started = false;
        COp::Cancel(waitMs);
        return S_OK;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "Op Runner unable to stop all operations.", EComText::WholeMessage,
                     eSeveritySilent, "Logic.Op.Run");
        return E_FAIL;
    }
}

CRefPtr<COpCompleteOp> COpRunner::CompletionOp()
{
    std::lock_guard<std::mutex> guard(m_completionGuard);
    return m_completionOp;
}

void COpRunner::SetCompletionOp(CRefPtr<COpCompleteOp> completionOp)
{
    {
        std::lock_guard<std::mutex> guard(m_completionGuard);
        std::swap(m_completionOp, completionOp);
    }
    // The completion op replaced is given back here, outside the guard.
}

void COpRunner::PushUndo(IUndoableOp* op)
{
    if (!op)
    {
        return;
    }
    try
    {
        CRefPtr<IUndoableOp> held = CRefPtr<IUndoableOp>::FromBorrowed(op);
        CRefPtr<IUndoableOp> dropped;
        std::lock_guard<std::mutex> guard(m_historyGuard);
        m_undoList.push_back(std::move(held));
        if (static_cast<std::int64_t>(m_undoList.size()) > m_undoLimit)
        {
            dropped = std::move(m_undoList.front());
            m_undoList.pop_front();
        }
        // dropped is given back after the guard is released (declared before it).
    }
    catch (...)
    {
        HandleCaught(__LINE__, "Op Runner unable to set the undoable operation.",
                     EComText::AppendAfterTwoBlanks, eSeveritySilent, "Logic.Undo");
    }
}

void COpRunner::PushRedo(IOp* op)
{
    if (!dynamic_cast<IRedoableOp*>(op))
    {
        return;
    }
    try
    {
        CRefPtr<IOp> held = CRefPtr<IOp>::FromBorrowed(op);
        CRefPtr<IOp> dropped;
        std::lock_guard<std::mutex> guard(m_historyGuard);
        m_redoList.push_back(std::move(held));
        if (static_cast<std::int64_t>(m_redoList.size()) > m_redoLimit)
        {
            dropped = std::move(m_redoList.front());
            m_redoList.pop_front();
        }
    }
    catch (...)
    {
        HandleCaught(__LINE__, "Op Runner unable to set the redoable operation.",
                     EComText::AppendAfterTwoBlanks, eSeveritySilent, "Logic.Redo");
    }
}

bool COpRunner::CanUndoLocked() const
{
    return m_undoLimit > 0 && !m_undoList.empty();
}

bool COpRunner::CanRedoLocked() const
{
    return m_redoLimit > 0 && !m_redoList.empty();
}

bool COpRunner::CanUndo()
{
    std::lock_guard<std::mutex> guard(m_historyGuard);
    return CanUndoLocked();
}

bool COpRunner::CanRedo()
{
    std::lock_guard<std::mutex> guard(m_historyGuard);
    return CanRedoLocked();
}

CRefPtr<IUndoableOp> COpRunner::PeekUndo()
{
    try
    {
        std::lock_guard<std::mutex> guard(m_historyGuard);
        return CanUndoLocked() ? m_undoList.back() : CRefPtr<IUndoableOp>();
    }
    catch (...)
    {
        HandleCaught(__LINE__, "Op Runner unable to retrieve the undoable operation.",
                     EComText::AppendAfterTwoBlanks, eSeveritySilent, "Logic.Undo");
        return {};
    }
}

CRefPtr<IOp> COpRunner::PeekRedo()
{
    try
    {
        std::lock_guard<std::mutex> guard(m_historyGuard);
        return CanRedoLocked() ? m_redoList.back() : CRefPtr<IOp>();
    }
    catch (...)
    {
        HandleCaught(__LINE__, "Op Runner unable to retrieve the redoable operation.",
                     EComText::AppendAfterTwoBlanks, eSeveritySilent, "Logic.Redo");
        return {};
    }
}

CRefPtr<IUndoableOp> COpRunner::PopUndo()
{
    try
    {
        std::lock_guard<std::mutex> guard(m_historyGuard);
        if (!CanUndoLocked())
        {
            return {};
        }
        CRefPtr<IUndoableOp> newest = std::move(m_undoList.back());
        m_undoList.pop_back();
        return newest;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "Op Runner unable to remove the undoable operation.",
                     EComText::AppendAfterTwoBlanks, eSeveritySilent, "Logic.Undo");
        return {};
    }
}

CRefPtr<IOp> COpRunner::PopRedo()
{
    try
    {
        std::lock_guard<std::mutex> guard(m_historyGuard);
        if (!CanRedoLocked())
        {
            return {};
        }
        CRefPtr<IOp> newest = std::move(m_redoList.back());
        m_redoList.pop_back();
        return newest;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "Op Runner unable to remove the redoable operation.",
                     EComText::AppendAfterTwoBlanks, eSeveritySilent, "Logic.Redo");
        return {};
    }
}

std::string COpRunner::GetUndoDescriptor()
{
    try
    {
        CRefPtr<IUndoableOp> op = PeekUndo();
        return op ? op->GetUndoDescriptor() : std::string();
    }
    catch (...)
    {
        HandleCaught(__LINE__, "Unable to determine the undo descriptor for the op runner.",
                     EComText::AppendAfterTwoBlanks, eSeveritySilent, "Logic.OpRunner");
        return {};
    }
}

std::string COpRunner::GetRedoDescriptor()
{
    try
    {
        CRefPtr<IOp> op = PeekRedo();
        IRedoableOp* redoable = dynamic_cast<IRedoableOp*>(op.Get());
        return redoable ? redoable->GetRedoDescriptor() : std::string();
    }
    catch (...)
    {
        HandleCaught(__LINE__, "Unable to determine the redo descriptor for the op runner.",
                     EComText::AppendAfterTwoBlanks, eSeveritySilent, "Logic.OpRunner");
        return {};
    }
}

HRESULT COpRunner::Undo(bool asynchronous)
{
    try
    {
        // Taken off the list before it runs, whatever its result: two callers never undo one op.
        CRefPtr<IUndoableOp> op = PopUndo();
        if (!op)
        {
            return kMissingOp;
        }
        IOp* asOp = dynamic_cast<IOp*>(op.Get());
        if (!asOp)
        {
            return op->Undo(asynchronous);
        }
        ObserveHistoryRun(asOp);
        HRESULT result = E_FAIL;
        try
        {
            result = op->Undo(asynchronous);
        }
        catch (...)
        {
            EndHistoryRun(asOp);
            throw;
        }
        // An asynchronous run ends its registration when the op reports its result.
        if (!asynchronous || FAILED(result))
        {
            EndHistoryRun(asOp);
        }
        return result;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "Op Runner unable to perform and undo request.", EComText::WholeMessage,
                     eSeverityExplain, "Logic.Undo");
        return E_FAIL;
    }
}

HRESULT COpRunner::Redo(bool asynchronous)
{
    try
    {
        CRefPtr<IOp> op = PopRedo();
        IRedoableOp* redoable = dynamic_cast<IRedoableOp*>(op.Get());
        if (!redoable)
        {
            return kMissingOp;
        }
        ObserveHistoryRun(op.Get());
        HRESULT result = E_FAIL;
        try
        {
            result = redoable->Redo(asynchronous);
        }
        catch (...)
        {
            EndHistoryRun(op.Get());
            throw;
        }
        // An asynchronous run ends its registration when the op reports its result.
        if (!asynchronous || FAILED(result))
        {
            EndHistoryRun(op.Get());
        }
        return result;
    }
    catch (...)
    {
        HandleCaught(__LINE__, "Op Runner unable to perform a redo request.", EComText::WholeMessage,
                     eSeverityExplain, "Logic.Redo");
        return E_FAIL;
    }
}

std::int32_t COpRunner::SetUndoLimit(std::int32_t limit)
{
    m_undoLimit = limit;
    return limit;
}

std::int32_t COpRunner::GetUndoLimit()
{
    return m_undoLimit;
}

std::int32_t COpRunner::SetRedoLimit(std::int32_t limit)
{
    m_redoLimit = limit;
    return limit;
}

std::int32_t COpRunner::GetRedoLimit()
{
    return m_redoLimit;
}
