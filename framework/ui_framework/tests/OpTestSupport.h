#pragma once

// Test support for the operation framework: the shared test registry with a real debug output and a
// recording listener, a data object, observers and ops whose work the test controls.

#include "framework/ui_framework/IOpObserver.h"
#include "framework/ui_framework/IRedoableOp.h"
#include "framework/ui_framework/Op.h"
#include "framework/ui_framework/RefIdentifiable.h"
#include "framework/ui_framework/UndoableOp.h"
#include "shared/platform/IPlatformThread.h"
#include "shared/system/DebugOutput.h"
#include "shared/system/Error.h"
#include "shared/system/IData.h"
#include "shared/system/IDebugOutputListener.h"
#include "shared/system/tests/TestRegistry.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace optest
{
// Bound of every wait in these tests: generous, so that a loaded machine never fails a test, and
// never reached when the code is right.
constexpr std::int32_t kLongWaitMs = 10000;

class CRecordingListener : public IDebugOutputListener
{
public:
    void OnOutput(std::uint32_t value, const char* text) override
    {
        Add("output", std::to_string(value), text);
    }
    void OnRecordAction(const char* name, const char* text) override { Add("action", name, text); }
    void OnRecordCheckpoint(const char* name, const char* text) override { Add("checkpoint", name, text); }
    void OnRecordComment(const char* area, const char* text) override { Add("comment", area, text); }
    void OnRecordOp(IOp* op) override { Add("op", op->GetName(), ""); }
    void OnRecordEvent(IEvent*) override { Add("event", "", ""); }
    void OnRecordStateChange(IState*, IState*) override { Add("state", "", ""); }

    struct SRecord
    {
        std::string kind;
        std::string name;
        std::string text;
    };
    std::vector<SRecord> Records() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_records;
    }
    std::size_t Count(const std::string& kind) const
    {
        std::size_t count = 0;
        for (const SRecord& record : Records())
        {
            count += record.kind == kind ? 1 : 0;
        }
        return count;
    }

private:
    void Add(const char* kind, const std::string& name, const char* text)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_records.push_back({kind, name, text ? text : ""});
    }

    mutable std::mutex m_lock;
    std::vector<SRecord> m_records;
};

// The shared test registry, with a debug output whose records a listener keeps.
class CScopedOpRegistry
{
public:
    CScopedOpRegistry()
    {
        m_debugOutput->SetListener(&m_listener);
        m_registry.System().SetDebugOutput(m_debugOutput.Get());
    }
    CScopedOpRegistry(const CScopedOpRegistry&) = delete;
    CScopedOpRegistry& operator=(const CScopedOpRegistry&) = delete;
    ~CScopedOpRegistry() { m_debugOutput->SetListener(nullptr); }

    ISystem& System() { return m_registry.System(); }
    CRecordingErrorObserver& Errors() { return m_registry.Errors(); }
    CRecordingListener& Listener() { return m_listener; }

private:
    CScopedTestRegistry m_registry;
    CRefPtr<CDebugOutput> m_debugOutput = new CDebugOutput();
    CRecordingListener m_listener;
};

class CTestData : public CRefIdentifiable, public IData
{
public:
    explicit CTestData(std::int32_t value) : CRefIdentifiable(900, "Test Data"), m_value(value) {}
    std::int32_t Value() const { return m_value; }

private:
    std::int32_t m_value;
};

inline std::int32_t ValueOf(IData* data)
{
    auto* testData = dynamic_cast<CTestData*>(data);
    return testData ? testData->Value() : -1;
}

// Waits, within the bound, until the condition holds; returns whether it did.
inline bool Eventually(const std::function<bool()>& condition, std::int32_t boundMs = kLongWaitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Counts what it is told per op, in order.
class CRecordingObserver : public CRefCounted, public IOpObserver
{
public:
    struct SEvent
    {
        std::string kind;
        IOp* op;
        std::int32_t output;
    };

    void OnOpComplete(IOp* op, IData* output) override { Add("complete", op, output); }
    void OnOpCancel(IOp* op, IData* output) override { Add("cancel", op, output); }
    void OnOpNotify(IOp* op, IData* output) override { Add("notify", op, output); }
    void OnOpUndone(IOp* op, IData* output) override { Add("undone", op, output); }
    void OnOpRedone(IOp* op, IData* output) override { Add("redone", op, output); }

    std::vector<SEvent> Events() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    std::size_t Count(const std::string& kind, IOp* op = nullptr) const
    {
        std::size_t count = 0;
        for (const SEvent& event : Events())
        {
            count += (event.kind == kind && (!op || event.op == op)) ? 1 : 0;
        }
        return count;
    }

private:
    void Add(const char* kind, IOp* op, IData* output)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back({kind, op, ValueOf(output)});
    }

    mutable std::mutex m_lock;
    std::vector<SEvent> m_events;
};

// The order in which ops ran and completed, shared by the ops of one test.
class CJournal
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.push_back(entry);
    }
    std::vector<std::string> Entries() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_entries;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_entries;
};

// An op whose work the test sets: the status it returns, the output it makes, whether it throws,
// and whether it works until it is cancelled.
class CTestOp : public virtual COp
{
public:
    explicit CTestOp(const char* name, CJournal* journal = nullptr, std::int32_t id = 700)
        : CRefIdentifiable(id, name), m_journal(journal)
    {
    }

    ~CTestOp() override
    {
        if (m_destroyed)
        {
            *m_destroyed = true;
        }
    }

    HRESULT RunImp() override
    {
        ++m_runs;
        Note("run");
        {
            std::lock_guard<std::mutex> guard(m_threadLock);
            m_runThread = std::this_thread::get_id();
        }
        m_inputSeen = ValueOf(GetInput());
        if (m_throw)
        {
            throw NewError<CError>(nullptr, "TestOp", __LINE__, "Test op failed on purpose.");
        }
        if (m_outputValue >= 0)
        {
            CRefPtr<CTestData> output = new CTestData(m_outputValue);
            SetOutput(output.Get());
        }
        if (m_workUntilCancelled)
        {
            // Honours a cancel, as long work does: polls the finished flag and the thread's stop request.
            m_working = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
            while (!IsFinished() && !PlatformThreadStopRequested() &&
                   std::chrono::steady_clock::now() < deadline)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (m_ignoreCancelMs > 0)
        {
            m_working = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(m_ignoreCancelMs));
        }
        if (m_gate)
        {
            m_working = true;
            std::unique_lock<std::mutex> lock(m_gateLock);
            m_gateOpen.wait_for(lock, std::chrono::milliseconds(kLongWaitMs),
                                [this] { return m_gateIsOpen; });
        }
        return m_result;
    }
    void OnFailure() override
    {
        ++m_failures;
        Note("failure");
    }

    void Note(const std::string& what)
    {
        if (m_journal)
        {
            m_journal->Add(std::string(GetName()) + "." + what);
        }
    }

    std::thread::id RunThread()
    {
        std::lock_guard<std::mutex> guard(m_threadLock);
        return m_runThread;
    }

    // Blocks RunImp until OpenGate.
    void CloseGate() { m_gate = true; }
    // Notifies under the lock: the op may be destroyed as soon as its work returns.
    void OpenGate()
    {
        std::lock_guard<std::mutex> lock(m_gateLock);
        m_gateIsOpen = true;
        m_gateOpen.notify_all();
    }

    HRESULT m_result = S_OK;
    std::int32_t m_outputValue = -1;
    bool m_throw = false;
    bool m_workUntilCancelled = false;
    std::int32_t m_ignoreCancelMs = 0;
    std::atomic<std::int32_t> m_runs{0};
    std::atomic<std::int32_t> m_failures{0};
    std::atomic<bool> m_working{false};
    std::atomic<std::int32_t> m_inputSeen{-2};
    std::atomic<bool>* m_destroyed = nullptr;

private:
    CJournal* m_journal;
    std::mutex m_threadLock;
    std::thread::id m_runThread;
    bool m_gate = false;
    std::mutex m_gateLock;
    std::condition_variable m_gateOpen;
    bool m_gateIsOpen = false;
};

// An undoable op whose undo step the test sets.
class CTestUndoableOp : public CTestOp, public CUndoableOp
{
public:
    explicit CTestUndoableOp(const char* name, const char* descriptor = nullptr, std::int32_t id = 701)
        : CRefIdentifiable(id, name), CTestOp(name, nullptr, id)
    {
        if (descriptor)
        {
            SetUndoDescriptor(descriptor);
        }
    }

    HRESULT UndoImp() override
    {
        ++m_undos;
        if (m_undoDelayMs > 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_undoDelayMs));
        }
        std::lock_guard<std::mutex> guard(m_threadLock);
        m_undoThread = std::this_thread::get_id();
        return m_undoResult;
    }
    std::thread::id UndoThread()
    {
        std::lock_guard<std::mutex> guard(m_threadLock);
        return m_undoThread;
    }

    HRESULT m_undoResult = S_OK;
    std::int32_t m_undoDelayMs = 0;
    std::atomic<std::int32_t> m_undos{0};

private:
    std::mutex m_threadLock;
    std::thread::id m_undoThread;
};

// An undoable op that can also be redone.
class CTestRedoableOp : public CTestUndoableOp, public IRedoableOp
{
public:
    explicit CTestRedoableOp(const char* name)
        : CRefIdentifiable(702, name), CTestUndoableOp(name, "Undo Redoable", 702)
    {
    }

    HRESULT Redo(bool) override
    {
        ++m_redos;
        if (IOpObserver* observer = GetObserver())
        {
            observer->OnOpRedone(this, GetOutput());
        }
        return S_OK;
    }
    std::string GetRedoDescriptor() override { return "Redo " + std::string(GetName()); }

    std::atomic<std::int32_t> m_redos{0};
};
} // namespace optest
