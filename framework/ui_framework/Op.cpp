#include "framework/ui_framework/Op.h"

#include "shared/platform/IBoolPlatformCounter.h"
#include "shared/platform/IPlatformFactory.h"
#include "shared/platform/IPlatformInfiniteLock.h"
#include "shared/platform/IPlatformThread.h"
#include "shared/platform/IPlatformTrigger.h"
#include "shared/system/Error.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/LocalLock.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <utility>

namespace
{
constexpr const char* kFile = "Op";
constexpr const char* kUnknownLong = " An unknown (...) error occurred.";
constexpr std::int32_t kDestructionCancelMs = 1500;

// The op whose asynchronous run the current thread executes.
thread_local const COp* t_threadOp = nullptr;

// For guards that give COM errors no wording of their own: a framework error becomes the cause of
// the new error, anything else adds the suffix to the message.
CError* WrapCaught(int line, const std::string& message, const char* suffix)
{
    try
    {
        throw;
    }
    catch (CError* inner)
    {
        return NewError<CError>(inner, kFile, line, "%s", message.c_str());
    }
    catch (...)
    {
        return NewError<CError>(nullptr, kFile, line, "%s%s", message.c_str(), suffix);
    }
}

CError* NoFactoryError(int line)
{
    return NewError<CError>(nullptr, kFile, line, "Unable to retrieve a Platform Factory from the System.");
}

// Stores a new reference in a field guarded by a mutex; the reference it replaces is given back
// after the mutex is released, because giving it back may run arbitrary destructors.
template <class T> void StoreShared(std::mutex& guard, CRefPtr<T>& field, T* value)
{
    if (value)
    {
        VALIDATE_POINTER_VX_v2(value, 1);
    }
    CRefPtr<T> replaced = CRefPtr<T>::FromBorrowed(value);
    std::lock_guard<std::mutex> lock(guard);
    if (field.Get() != value)
    {
        std::swap(field, replaced);
    }
}

template <class T> T* ReadShared(std::mutex& guard, const CRefPtr<T>& field)
{
    std::lock_guard<std::mutex> lock(guard);
    return field.Get();
}

template <class T> CRefPtr<T> CopyShared(std::mutex& guard, const CRefPtr<T>& field)
{
    std::lock_guard<std::mutex> lock(guard);
    return field;
}

std::uint32_t OpThreadEntry(void* argument)
{
    return static_cast<std::uint32_t>(COp::ThreadProc(static_cast<COp*>(argument)));
}

void CallWithOutput(OpCallback callback, IData* output)
{
    CRefPtr<IData> held = CRefPtr<IData>::FromBorrowed(output);
    callback(&held);
}

// Hands each child op, given the parent's output as its input, to `visit`, holding a reference for
// the visit. The count is read at every step: a visit may change the list. Stops at the first
// failure and gives it back.
template <class FVisit> HRESULT ForEachChildOp(COp& parent, FVisit visit)
{
    for (std::uint32_t position = 0; position < parent.GetChildCount(); ++position)
    {
        COp* child = dynamic_cast<COp*>(parent.GetChild(position));
        if (!child)
        {
            continue;
        }
        CRefPtr<COp> held = CRefPtr<COp>::FromBorrowed(child);
        child->SetInput(parent.GetOutput());
        const HRESULT result = visit(*child);
        if (FAILED(result))
        {
            return result;
        }
    }
    return S_OK;
}
} // namespace

COp::COp()
{
    try
    {
        CRefPtr<IPlatformFactory> factory = SystemGetPlatformFactory();
        if (!factory)
        {
            throw NoFactoryError(__LINE__);
        }
        std::unique_ptr<IPlatformTrigger> completionEvent = factory->CreateEvent();
        VALIDATE_POINTER_VX_v2(completionEvent.get(), 1);
        completionEvent->Reset();
        std::unique_ptr<IBoolPlatformCounter> running = factory->CreateBoolCounter();
        VALIDATE_POINTER_VX_v2(running.get(), 1);
        running->Set(false);
        std::unique_ptr<IBoolPlatformCounter> finished = factory->CreateBoolCounter();
        VALIDATE_POINTER_VX_v2(finished.get(), 1);
        finished->Set(false);
        std::unique_ptr<IPlatformInfiniteLock> lock = factory->CreateInfiniteLock();
        VALIDATE_POINTER_VX_v2(lock.get(), 1);

        m_completionEvent = std::move(completionEvent);
        m_running = std::move(running);
        m_finished = std::move(finished);
        m_lock = std::move(lock);
    }
    catch (...)
    {
        CError::HandleAndDelete(WrapCurrentError<CError>(kFile, __LINE__, "Failed in method COp::COp",
                                                         EComText::AppendAfterTwoBlanks, EUnknownText::Short),
                                eSeveritySilent, "Logic.Op");
    }
}

COp::~COp()
{
    try
    {
        if (IsRunning())
        {
            COp::Cancel(kDestructionCancelMs);
        }
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(kFile, __LINE__, "Failed in method COp::~COp",
                                                      EComText::AppendAfterTwoBlanks, EUnknownText::Short));
    }
}

HRESULT COp::Run(bool asynchronous)
{
    if (CRefPtr<IDebugOutput> debugOutput = SystemGetDebugOutput())
    {
        debugOutput->RecordOp(this);
    }
    if (!asynchronous)
    {
        return Execute();
    }
    try
    {
        CRefPtr<IPlatformFactory> factory = SystemGetPlatformFactory();
        if (!factory)
        {
            throw NoFactoryError(__LINE__);
        }
        CheckMembers();
        CRefPtr<IPlatformThread> thread(factory->CreateThread());
        StoreShared(m_dataGuard, m_thread, thread.Get());
        VALIDATE_POINTER_VX_v2(thread.Get(), 1);
        thread->SetName(GetName());
        m_lastThreadId = thread->GetThreadId();

        // From here on a waiter waits for this run and a cancel applies to it, even before the
        // thread has begun.
        m_completionEvent->Reset();
        SetFinished(false);
        m_running->Set(true);

        AddRef();
        try
        {
            thread->Start(&OpThreadEntry, static_cast<void*>(this));
        }
        catch (...)
        {
            Release();
            throw;
        }
        return S_OK;
    }
    catch (...)
    {
        CError* error = WrapCaught(__LINE__, "Error running an operation.", "");
        StoreShared<IPlatformThread>(m_dataGuard, m_thread, nullptr);
        StoreResult(E_FAIL);
        OnComplete();
        throw error;
    }
}

std::int32_t COp::ThreadProc(COp* op)
{
    if (!op)
    {
        return -1;
    }
    try
    {
        VALIDATE_POINTER_VX_v2(op, 1);
        // Adopts the reference Run took: the op lives until its run has returned.
        CRefPtr<COp> runReference(op);
        t_threadOp = op;
        const HRESULT result = op->ExecuteRun(true);
        runReference.Release();
        t_threadOp = nullptr;
        return result;
    }
    catch (...)
    {
        t_threadOp = nullptr;
        CError::HandleAndDelete(WrapCurrentError<CError>(kFile, __LINE__,
                                                         "Error in execution thread for operation.",
                                                         EComText::WholeMessage, EUnknownText::Short),
                                eSeveritySilent, "Logic.Op");
        return E_FAIL;
    }
}

HRESULT COp::Execute()
{
    return ExecuteRun(false);
}

HRESULT COp::ExecuteRun(bool alreadyStarted)
{
    try
    {
        CheckMembers();
        // An op that sets no output passes its input on.
        SetOutput(GetInput());
        if (!alreadyStarted)
        {
            m_completionEvent->Reset();
            m_running->Set(true);
            SetFinished(false);
        }
        else if (IsFinished())
        {
            // Cancelled between Run and the start of its thread: the work is not begun at all.
            CancelChildren();
            StoreResult(E_ABORT);
            OnComplete();
            return E_ABORT;
        }

        HRESULT result = RunImp();
        // Read before an early completion marks the op finished: only a cancel stops the children.
        const bool cancelled = IsFinished();
        const bool completeBeforeChildren = m_completeBeforeChildren;
        if (completeBeforeChildren)
        {
            if (FAILED(result))
            {
                OnFailure();
            }
            StoreResult(result);
            OnComplete();
        }
        if (FAILED(result) || cancelled)
        {
            CancelChildren();
        }
        else
        {
            result |= RunChildren();
        }
        if (FAILED(result))
        {
            OnFailure();
        }
        if (!completeBeforeChildren)
        {
            StoreResult(result);
            OnComplete();
        }
        return result;
    }
    catch (...)
    {
        const std::string message = FormatText("Error running Operation: %s", GetName());
        CError::HandleAndDelete(WrapCurrentError<CError>(kFile, __LINE__, message.c_str(),
                                                         EComText::AppendAfterTwoBlanks, EUnknownText::Long),
                                eSeverityBug, "Logic.Op.Run");
        StoreResult(E_FAIL);
        OnComplete();
        return E_FAIL;
    }
}

HRESULT COp::RunChildren()
{
    try
    {
        CRefPtr<IData> last = CRefPtr<IData>::FromBorrowed(GetOutput());
        auto runChild = [&](COp& child)
        {
            if (m_passSettings)
            {
                child.SetSettings(GetSettings());
            }
            const HRESULT result = child.Run(child.IsAsynchronous());
            last = CRefPtr<IData>::FromBorrowed(child.GetOutput());
            return result;
        };
        const HRESULT result = ForEachChildOp(*this, runChild);
        if (FAILED(result))
        {
            return result;
        }
        if (last)
        {
            SetOutput(last.Get());
        }
        return S_OK;
    }
    catch (...)
    {
        const std::string message =
            FormatText("Operation: %s unable to run its child operations.", NameOrUnnamed().c_str());
        CError::HandleAndDelete(WrapCurrentError<CError>(kFile, __LINE__, message.c_str(),
                                                         EComText::AppendAfterTwoBlanks, EUnknownText::Long),
                                eSeverityBug, "Logic.Op");
        return E_FAIL;
    }
}

HRESULT COp::CancelChildren()
{
    try
    {
        CRefPtr<IData> last = CRefPtr<IData>::FromBorrowed(GetOutput());
        auto cancelChild = [&](COp& child)
        {
            child.SetOutput(GetOutput());
            // Not run: observers such as the runner must not take it for a successful run.
            child.StoreResult(E_ABORT);
            child.OnComplete();
            child.CancelChildren();
            last = CRefPtr<IData>::FromBorrowed(child.GetOutput());
            return S_OK;
        };
        ForEachChildOp(*this, cancelChild);
        SetOutput(last.Get());
        return S_OK;
    }
    catch (...)
    {
        const std::string message =
            FormatText("Operation: %s unable to cancel its children.", NameOrUnnamed().c_str());
        CError::HandleAndDelete(WrapCurrentError<CError>(kFile, __LINE__, message.c_str(),
                                                         EComText::AppendAfterTwoBlanks, EUnknownText::Long),
                                eSeverityBug, "Logic.Op");
        return E_FAIL;
    }
}

void COp::OnComplete()
{
    try
    {
        if (OpCallback callback = m_completionCallback)
        {
            CallWithOutput(callback, GetOutput());
        }
        // Told with a reference held, outside the op's lock: the lock is never held while other code
        // runs, so an observer may take its own locks and then call back into the op.
        CRefPtr<IOpObserver> observer;
        if (m_lock)
        {
            CLocalLock guard(m_lock.get());
            observer = CRefPtr<IOpObserver>::FromBorrowed(m_observer);
        }
        if (observer)
        {
            observer->OnOpComplete(this, GetOutput());
        }
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCaught(__LINE__, "Error recognizing that an operation completed.", kUnknownLong));
    }
    // Whatever the callback or the observer did, the op is complete and its waiters are released.
    // The event comes last, so that a waiter finds the observer told and the flags final.
    try
    {
        if (m_running)
        {
            m_running->Set(false);
        }
        SetFinished(true);
        if (m_completionEvent)
        {
            m_completionEvent->Set();
        }
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCaught(__LINE__, "Error recognizing that an operation completed.", kUnknownLong));
    }
}

HRESULT COp::Cancel(std::int32_t waitMs)
{
    if (IsFinished())
    {
        return S_OK;
    }
    if (m_running)
    {
        m_running->Set(false);
    }
    SetFinished(true);

    for (std::uint32_t position = 0; position < GetChildCount(); ++position)
    {
        if (COp* child = dynamic_cast<COp*>(GetChild(position)))
        {
            CRefPtr<COp> held = CRefPtr<COp>::FromBorrowed(child);
            child->Cancel(waitMs);
        }
    }

    HRESULT result = S_OK;
    CRefPtr<IPlatformThread> thread = Thread();
    if (thread && thread->IsRunning() && !IsOwnThread())
    {
        // Threads are never killed: the thread is asked to stop and given the limit to end.
        if (!thread->Terminate(waitMs))
        {
            result = E_FAIL;
        }
    }

    if (IOpObserver* observer = m_observer)
    {
        CRefPtr<IOpObserver> held = CRefPtr<IOpObserver>::FromBorrowed(observer);
        held->OnOpCancel(this, GetOutput());
    }
    if (OpCallback callback = m_cancelCallback)
    {
        CallWithOutput(callback, GetOutput());
    }
    return result;
}

bool COp::IsRunning()
{
    return m_running && m_running->Get();
}

void COp::SetRunning(bool running)
{
    if (m_running)
    {
        m_running->Set(running);
    }
}

bool COp::IsFinished()
{
    return m_finished && m_finished->Get();
}

void COp::SetFinished(bool finished)
{
    if (m_finished)
    {
        m_finished->Set(finished);
    }
}

bool COp::Wait(std::int32_t waitMs)
{
    try
    {
        if (!IsRunning())
        {
            return true;
        }
        VALIDATE_POINTER_VX_v2(m_completionEvent.get(), 1);
        return m_completionEvent->Wait(waitMs);
    }
    catch (...)
    {
        throw WrapCaught(__LINE__, "Error waiting for an operation to complete.", kUnknownLong);
    }
}

bool COp::WaitForThread(std::int32_t waitMs)
{
    try
    {
        CRefPtr<IPlatformThread> thread = Thread();
        // The op's own thread is past its work when it gets here; it cannot wait for its own end.
        if (!thread || !thread->IsRunning() || IsOwnThread())
        {
            return true;
        }
        return thread->Wait(waitMs);
    }
    catch (...)
    {
        const std::string message =
            FormatText("Operation: %s unable to wait for its thread to finish.", NameOrUnnamed().c_str());
        CError::HandleAndDelete(WrapCurrentError<CError>(kFile, __LINE__, message.c_str(),
                                                         EComText::AppendAfterTwoBlanks, EUnknownText::Long),
                                eSeverityBug, "Logic.Op");
        return false;
    }
}

IData* COp::GetInput()
{
    return ReadShared(m_dataGuard, m_input);
}

void COp::SetInput(IData* input)
{
    StoreShared(m_dataGuard, m_input, input);
}

void COp::SetOutput(IData* output)
{
    StoreShared(m_dataGuard, m_output, output);
}

IData* COp::GetOutput()
{
    return ReadShared(m_dataGuard, m_output);
}

ISettings* COp::GetSettings()
{
    return ReadShared(m_dataGuard, m_settings);
}

void COp::SetSettings(ISettings* settings)
{
    StoreShared(m_dataGuard, m_settings, settings);
}

IOpObserver* COp::GetObserver()
{
    CLocalLock guard(m_lock.get());
    return m_observer;
}

void COp::SetObserver(IOpObserver* observer)
{
    CLocalLock guard(m_lock.get());
    m_observer = observer;
}

bool COp::IsAsynchronous()
{
    return m_asynchronous;
}

bool COp::SetAsynchronous(bool asynchronous)
{
    m_asynchronous = asynchronous;
    return asynchronous;
}

OpCallback COp::SetCompletionCallback(OpCallback callback)
{
    m_completionCallback = callback;
    return callback;
}

OpCallback COp::SetCancelCallback(OpCallback callback)
{
    m_cancelCallback = callback;
    return callback;
}

bool COp::GetCompleteBeforeChildren()
{
    return m_completeBeforeChildren;
}

bool COp::SetCompleteBeforeChildren(bool completeBeforeChildren)
{
    m_completeBeforeChildren = completeBeforeChildren;
    return completeBeforeChildren;
}

bool COp::GetPassSettings()
{
    return m_passSettings;
}

bool COp::SetPassSettings(bool passSettings)
{
    m_passSettings = passSettings;
    return passSettings;
}

std::int32_t COp::GetThreadId()
{
    CRefPtr<IPlatformThread> thread = Thread();
    return thread ? thread->GetThreadId() : -1;
}

std::int32_t COp::GetLastThreadId()
{
    return m_lastThreadId;
}

void COp::OnFailure()
{
}

HRESULT COp::GetResult()
{
    return m_result;
}

void COp::StoreResult(HRESULT result)
{
    m_result = result;
}

void COp::CheckMembers() const
{
    VALIDATE_POINTER_VX_v2(m_completionEvent.get(), 1);
    VALIDATE_POINTER_VX_v2(m_running.get(), 1);
    VALIDATE_POINTER_VX_v2(m_finished.get(), 1);
    VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
}

CRefPtr<IPlatformThread> COp::Thread()
{
    return CopyShared(m_dataGuard, m_thread);
}

bool COp::IsOwnThread() const
{
    return t_threadOp == this;
}

std::string COp::NameOrUnnamed()
{
    const char* name = GetName();
    return (name && *name) ? name : "Un-named";
}
