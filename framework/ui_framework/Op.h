#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/Composite.h"
#include "framework/ui_framework/IOp.h"
#include "framework/ui_framework/IOpObserver.h"
#include "framework/ui_framework/RefIdentifiable.h"
#include "shared/system/IData.h"
#include "shared/system/ISettings.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class IBoolPlatformCounter;
class IPlatformInfiniteLock;
class IPlatformThread;
class IPlatformTrigger;

// The base of every op: implements all of IOp except RunImp. Its bases are shared, so a concrete op
// has one identity, one reference count and one tree node; the concrete op names its identity by
// constructing CRefIdentifiable (id, name) itself.
//
// A run: the output starts as the input, RunImp does the op's work, the children run in order (each
// gets this op's output as input), completion is signalled (callback, observer, flags, completion
// event). A failed RunImp or a cancel completes the children without running them.
class ORVELLE_API COp : public virtual CRefIdentifiable, public virtual CComposite, public virtual IOp
{
public:
    // Without a platform factory in the registry the op is reported and left without its event,
    // flags and lock; such an op fails every run.
    COp();
    COp(const COp&) = delete;
    COp& operator=(const COp&) = delete;
    // Cancels a running op with a 1500 ms limit first.
    ~COp() override;

    HRESULT Run(bool asynchronous) override;
    HRESULT Cancel(std::int32_t waitMs) override;
    bool IsRunning() override;
    void SetRunning(bool running) override;
    bool IsFinished() override;
    bool Wait(std::int32_t waitMs) override;
    IData* GetInput() override;
    void SetInput(IData* input) override;
    void SetOutput(IData* output) override;
    IData* GetOutput() override;
    ISettings* GetSettings() override;
    void SetSettings(ISettings* settings) override;
    IOpObserver* GetObserver() override;
    void SetObserver(IOpObserver* observer) override;
    bool IsAsynchronous() override;
    bool SetAsynchronous(bool asynchronous) override;
    OpCallback SetCompletionCallback(OpCallback callback) override;
    OpCallback SetCancelCallback(OpCallback callback) override;
    bool GetCompleteBeforeChildren() override;
    bool SetCompleteBeforeChildren(bool completeBeforeChildren) override;
    bool GetPassSettings() override;
    bool SetPassSettings(bool passSettings) override;
    std::int32_t GetThreadId() override;
    std::int32_t GetLastThreadId() override;

    // RunImp, the children and the completion signal, all in the calling thread.
    HRESULT Execute();
    // Runs every child op in order; stops at the first failing child and returns its status.
    HRESULT RunChildren();
    // Completes every child op (and their subtrees) without running it.
    HRESULT CancelChildren();
    // Signals completion: callback, observer, flags, then the completion event.
    void OnComplete();
    // True when the op has no thread, its thread has ended, or it ends within waitMs.
    bool WaitForThread(std::int32_t waitMs);
    // The procedure of an asynchronous run; gives back the reference Run took for it.
    static std::int32_t ThreadProc(COp* op);
    // Called when the op's work fails; a concrete op undoes the side effects of a failed run here.
    virtual void OnFailure();
    // The status the last run signalled completion with; E_ABORT for an op that a failed or
    // cancelled parent completed without running it. 0 before the first run.
    HRESULT GetResult();

private:
    HRESULT ExecuteRun(bool alreadyStarted);
    void CheckMembers() const;
    void SetFinished(bool finished);
    void StoreResult(HRESULT result);
    // True on the thread that runs this op's asynchronous run: that thread cannot wait for itself.
    bool IsOwnThread() const;
    CRefPtr<IPlatformThread> Thread();
    std::string NameOrUnnamed();

    // Input, output, settings and thread are swapped under m_dataGuard, the observer under m_lock;
    // neither is held while other code runs.
    std::mutex m_dataGuard;
    CRefPtr<IPlatformThread> m_thread;
    CRefPtr<IData> m_input;
    CRefPtr<IData> m_output;
    CRefPtr<ISettings> m_settings;
    // Cancel reads it without the lock.
    std::atomic<IOpObserver*> m_observer{nullptr};
    std::atomic<bool> m_asynchronous{false};
    std::atomic<OpCallback> m_completionCallback{nullptr};
    std::atomic<OpCallback> m_cancelCallback{nullptr};
    std::atomic<bool> m_completeBeforeChildren{false};
    std::atomic<bool> m_passSettings{false};
    std::atomic<std::int32_t> m_lastThreadId{-1};
    std::atomic<HRESULT> m_result{S_OK};
    std::unique_ptr<IPlatformTrigger> m_completionEvent;
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
    std::unique_ptr<IBoolPlatformCounter> m_running;
    std::unique_ptr<IBoolPlatformCounter> m_finished;
};
