#pragma once

#include "framework/ui_framework/ProducerConsumer.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefIdentifiable.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Error.h"
#include "shared/system/IActivityLogger.h"
#include "shared/system/LockedText.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CXmlWriter;
class CXmlWriterBufferTarget;
class IPlatformFile;
class IPlatformFileManager;
class IPlatformInfiniteLock;
class IPlatformInstanceTrigger;
class IPlatformThread;
class ISystemDashboard;

// The system object 4613 "Activity Logger": keeps "<instance GUID>.qvlog" (or "MostRecentLog.qvlog"
// without a dashboard) in the folder of path 2, as CR LF text.
//
// Each record is formatted on the recording thread under the record lock and handed as a block of
// bytes to the logger's writer thread, which collects blocks in a 4,096-byte buffer and appends it
// to the file at most every 100 ms while records arrive, soon after they stop, and at once on a
// flush request or the last block. The file is closed between writes so that others can read it.
//
// The file always ends after a whole block: a write that fails is undone, the failure is reported
// once under "Internal.Log", and the logger then stops taking records (GetLogData still returns a
// well-formed document of what was written). Values are written as well-formed UTF-8 XML.
//
// The writer thread holds a reference to the logger while it runs; Close ends it.
//
// Every failure it raises or reports is a plain CError (key "CError"), the key that handlers of the
// log's failures match on; a caught cause keeps its own class.
class CActivityLogger : public CRefIdentifiable, public IActivityLogger
{
public:
    static constexpr std::int32_t kLogPathId = 2;
    static constexpr const char* kExtension = "qvlog";
    static constexpr const char* kBaseNameWithoutDashboard = "MostRecentLog";
    static constexpr std::uint32_t kFileBufferSize = 4096;
    static constexpr std::uint32_t kWriterBufferSize = 2048;
    static constexpr std::uint32_t kTargetCapacity = 1024;
    // How long the writer thread lets collected blocks wait for more before writing them.
    static constexpr std::uint32_t kWriteIntervalMs = 100;
    static constexpr std::int32_t kCloseWaitMs = 10000;

    // One block of bytes for the writer thread.
    class CActivityOutput : public CRefCounted
    {
    public:
        CActivityOutput() = default;
        ~CActivityOutput() override;

        // Null for an empty block: a flush request.
        std::unique_ptr<char[]> m_bytes;
        std::uint32_t m_count = 0;
        // The block ends the log.
        bool m_last = false;
        // The block is the log's head, which comes before any record.
        bool m_head = false;
        // Set by the writer thread once it has handled the block; may be null.
        std::unique_ptr<IPlatformInstanceTrigger> m_done;
    };

    // Never raises: a failure is reported under "Internal.Log" and the object is still usable as far
    // as it goes.
    CActivityLogger();
    ~CActivityLogger() override;

    HRESULT Initialize() override;
    HRESULT Close() override;
    HRESULT GetLogData(std::unique_ptr<char[]>& data, std::uint64_t& count) override;

    void OnOutput(std::uint32_t value, const char* text) override;
    void OnRecordAction(const char* name, const char* text) override;
    void OnRecordCheckpoint(const char* name, const char* text) override;
    void OnRecordComment(const char* area, const char* text) override;
    void OnRecordOp(IOp* op) override;
    void OnRecordEvent(IEvent* event) override;
    void OnRecordStateChange(IState* left, IState* entered) override;
    HRESULT OnError(CError*& error, std::int32_t severity, const char* topic, std::uint32_t topicId) override;

    // The full path of the log file; empty before Initialize.
    CText GetLogPath() const;
    // True while records reach the writer thread: after Initialize, until Close or a write failure.
    bool IsWriting() const;
    // The word a failure's severity is written as.
    static const char* SeverityWord(std::int32_t severity);

private:
    enum class EState
    {
        NotStarted,
        Open,
        Failed, // the writer thread stopped after an error; records are dropped
        Closed,
    };

    struct SErrorEntry
    {
        std::string file;
        std::uint32_t line = 0;
        std::string message;
    };
    struct SFailure
    {
        std::string type;
        std::string topic;
        std::vector<SErrorEntry> chain;
    };

    static std::uint32_t WriterThreadProc(void* argument);
    // The writer thread's loop; returns when the last block is written, the queue is stopped, a
    // stop is requested or writing fails.
    void RunWriter();
    // Sets the done triggers of the blocks still queued, so that nobody waits for them.
    void ReleaseQueuedBlocks();

    // Hands the target's bytes to the writer thread as one block and empties the target.
    void PushTarget();
    void Produce(const CRefPtr<CActivityOutput>& block);
    // A record whose element has a name-like attribute and a text.
    void RecordText(const char* element, const char* attribute, const char* name, const char* text);
    void RecordIdentity(const char* element, IIdentity* identity);
    SFailure DescribeFailure(CError* error, std::int32_t severity, const char* topic);
    void WriteFailure(const SFailure& failure);
    void WriteDeferredFailures();
    std::uint32_t Elapsed() const;
    CRefPtr<ISystemDashboard> LookUpDashboard();
    // The bytes that end the document after what the file holds: the end of "activity" (or the
    // whole element, when no record has reached the file), the dashboard when given, the end of
    // "log".
    std::string BuildClosingPart(ISystemDashboard* dashboard);
    // After the writer thread failed: appends the closing part once so that the file is a whole
    // document; a write that fails is undone.
    void CompleteFileAfterFailure();
    // Appends under the file lock; a failed write is undone. Raises CError.
    void AppendToFile(const char* bytes, std::uint32_t count, bool holdsHead, bool holdsRecords,
                      const char* kind);
    // Hands the target's bytes to the writer thread as the log's head.
    void PushHead();

    const std::uint32_t m_startTick;
    std::unique_ptr<IPlatformInfiniteLock> m_recordLock;
    CProducerConsumer<CActivityOutput> m_queue;
    CRefPtr<IPlatformThread> m_writerThread;
    std::unique_ptr<IPlatformInfiniteLock> m_fileLock;
    CLockedText m_baseName;
    CLockedText m_logPath;
    std::atomic<bool> m_finished{false};
    CRefPtr<CXmlWriter> m_writer;
    CRefPtr<CXmlWriterBufferTarget> m_target;
    CRefPtr<IPlatformFileManager> m_fileManager;
    std::atomic<EState> m_state{EState::NotStarted};
    // Until a record reaches the file, the file ends before "activity" starts: the XML writer keeps
    // that start tag until the first record completes it. Set under the file lock.
    std::atomic<bool> m_fileHasRecords{false};
    // Whether the head holds the dashboard; set by Initialize.
    std::atomic<bool> m_headHasDashboard{false};
    // The head as pushed, kept for a file that could not take it. Set by Initialize before the
    // writer thread starts, unchanged afterwards.
    std::string m_head;
    std::atomic<bool> m_fileHasHead{false};
    // Guarded by the record lock: a record is being written, and failures handled meanwhile on the
    // same thread (from inside the XML writer) wait for it to end.
    bool m_inRecord = false;
    std::vector<SFailure> m_deferredFailures;
};
