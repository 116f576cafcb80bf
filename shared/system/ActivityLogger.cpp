#include "shared/system/ActivityLogger.h"

#include "framework/ui_framework/IEvent.h"
#include "framework/ui_framework/IOp.h"
#include "framework/ui_framework/IState.h"
#include "shared/platform/IPathManager.h"
#include "shared/platform/IPlatformFactory.h"
#include "shared/platform/IPlatformFile.h"
#include "shared/platform/IPlatformFileManager.h"
#include "shared/platform/IPlatformInfiniteLock.h"
#include "shared/platform/IPlatformInstanceTrigger.h"
#include "shared/platform/IPlatformThread.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/ISystemDashboard.h"
#include "shared/system/LocalLock.h"
#include "shared/system/SystemDashboardXmlWriter.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"
#include "shared/system/XmlWriter.h"
#include "shared/system/XmlWriterBufferTarget.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{
constexpr const char* kFile = "ActivityLogger";
constexpr const char* kTopic = "Internal.Log";
constexpr char kFiller = 0x5A;
// A text longer than the XML writer's buffer would be left out whole; it is cut to fit instead.
constexpr int kMaxTextBytes = static_cast<int>(CActivityLogger::kWriterBufferSize) - 8;
// GetLogData waits this long at most for the writer thread to write what was recorded.
constexpr std::int32_t kFlushWaitMs = 30000;
constexpr std::int32_t kFlushPollMs = 50;

std::uint32_t Tick()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const char* OrDefault(const char* text, const char* fallback)
{
    return text ? text : fallback;
}

// A base name that cannot lead the log out of its folder or hide it.
bool IsPlainFileName(const char* name)
{
    if (!name || !*name || *name == '.' || std::strlen(name) > 200)
    {
        return false;
    }
    for (const char* c = name; *c; ++c)
    {
        const bool plain = (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                           *c == '-' || *c == '_' || *c == '.';
        if (!plain)
        {
            return false;
        }
    }
    return true;
}

std::string CopyOf(const CLockedText& text)
{
    std::unique_ptr<CTextLocalLock> lock(text.CreateLocalLock());
    return OrDefault(text.GetText(), "");
}

// Opens elements of one record and, when the record fails half-way, closes what it opened, so the
// writer's nesting stays that of the file.
class CRecordElements
{
public:
    explicit CRecordElements(CXmlWriter& writer) : m_writer(writer) {}
    CRecordElements(const CRecordElements&) = delete;
    CRecordElements& operator=(const CRecordElements&) = delete;

    void Start(const char* name)
    {
        m_writer.WriteStartElement(name);
        m_open.push_back(name);
    }
    void End()
    {
        const char* name = m_open.back();
        m_open.pop_back();
        m_writer.WriteEndElement(name);
    }
    void Abandon() noexcept
    {
        while (!m_open.empty())
        {
            try
            {
                End();
            }
            catch (...)
            {
                DiscardCurrentError();
            }
        }
    }

private:
    CXmlWriter& m_writer;
    std::vector<const char*> m_open;
};
} // namespace

CActivityLogger::CActivityOutput::~CActivityOutput() = default;

CActivityLogger::CActivityLogger() : CRefIdentifiable(kId, kName), m_startTick(Tick())
{
    try
    {
        CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetSingleton();
        VALIDATE_POINTER_VX_v2(factory.Get(), 1);
        m_recordLock = factory->CreateInfiniteLock();
        VALIDATE_POINTER_VX_v2(m_recordLock.get(), 1);
        m_fileLock = factory->CreateInfiniteLock();
        VALIDATE_POINTER_VX_v2(m_fileLock.get(), 1);
        m_fileManager = factory->CreateFileManager();
        VALIDATE_POINTER_VX_v2(m_fileManager.Get(), 1);
        m_target = new CXmlWriterBufferTarget(kTargetCapacity);
        m_writer = new CXmlWriter();
        m_writer->SetupWriter(m_target.Get(), kWriterBufferSize);
    }
    catch (...)
    {
        CError::HandleAndDelete(
            WrapCurrentError<CError>(kFile, __LINE__, "Failed constructing CActivityLogger."),
            eSeveritySilent, kTopic);
    }
}

CActivityLogger::~CActivityLogger()
{
    try
    {
        m_queue.Stop();
    }
    catch (...)
    {
        DiscardCurrentError();
    }
}

const char* CActivityLogger::SeverityWord(std::int32_t severity)
{
    switch (severity)
    {
    case eSeverityExplain:
        return "explain";
    case eSeverityCrash:
        return "crash";
    case eSeveritySilent:
        return "silent";
    default:
        return "bug";
    }
}

CText CActivityLogger::GetLogPath() const
{
    return CText(CopyOf(m_logPath).c_str());
}

bool CActivityLogger::IsWriting() const
{
    return m_state == EState::Open;
}

std::uint32_t CActivityLogger::Elapsed() const
{
    return Tick() - m_startTick;
}

CRefPtr<ISystemDashboard> CActivityLogger::LookUpDashboard()
{
    CRefPtr<IRefIdentifiable> found = SystemGetObject(ISystemDashboard::kId, ISystemDashboard::kName);
    return CRefPtr<ISystemDashboard>::FromBorrowed(dynamic_cast<ISystemDashboard*>(found.Get()));
}

HRESULT CActivityLogger::Initialize()
{
    try
    {
        VALIDATE_POINTER_VX_v2(m_recordLock.get(), 1);
        VALIDATE_POINTER_VX_v2(m_fileManager.Get(), 1);
        VALIDATE_POINTER_VX_v2(m_writer.Get(), 1);
        VALIDATE_POINTER_VX_v2(m_target.Get(), 1);
        CLocalLock lock(m_recordLock.get());
        if (m_state != EState::NotStarted)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__,
                                   "The activity logger has already been initialized.");
        }
        // Whatever goes wrong from here on, this logger writes no log.
        m_state = EState::Failed;

        CRefPtr<ISystemDashboard> dashboard = LookUpDashboard();
        std::string baseName = kBaseNameWithoutDashboard;
        if (dashboard)
        {
            const CText instance = dashboard->InstanceGuid();
            if (IsPlainFileName(instance.GetText()))
            {
                baseName = instance.GetText();
            }
            else
            {
                CError::HandleAndDelete(
                    NewError<CError>(nullptr, kFile, __LINE__,
                                     "The System Dashboard's instance GUID \"%s\" is no plain file "
                                     "name, so the activity log is named %s.",
                                     OrDefault(instance.GetText(), ""), kBaseNameWithoutDashboard),
                    eSeveritySilent, kTopic);
            }
        }
        else
        {
            CError::HandleAndDelete(
                NewError<CError>(nullptr, kFile, __LINE__,
                                 "No SystemDashboard existed when the ActivityLogger was initialized. Be "
                                 "sure to register this with the system first."),
                eSeveritySilent, kTopic);
        }
        m_baseName = baseName.c_str();

        CRefPtr<IPathManager> paths = SystemGetPathManager();
        if (!paths)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__,
                                   "There is no path manager to tell where the activity log goes.");
        }
        CText path;
        paths->CreateFilePath(path, kLogPathId, FormatText("%s.%s", baseName.c_str(), kExtension).c_str());
        m_logPath = path;

        CText folder;
        if (m_fileManager->ExtractFilePath(path.GetText(), folder) &&
            m_fileManager->GetPathStatus(folder.GetText()) != 0 &&
            !m_fileManager->CreateDirectory(folder.GetText(), true))
        {
            throw NewError<CError>(nullptr, kFile, __LINE__,
                                   "Could not create the folder \"%s\" for the activity log.",
                                   folder.GetText());
        }
        {
            CLocalLock fileLock(m_fileLock.get());
            CRefPtr<IPlatformFile> file = m_fileManager->OpenFile(path.GetText(), 3, 3);
            VALIDATE_POINTER_VX_v2(file.Get(), 1);
            file->Close();
            m_fileHasRecords = false;
            m_fileHasHead = false;
        }

        m_writer->WriteStartDocument();
        m_writer->WriteStartElement("log");
        if (dashboard)
        {
            CRefPtr<CSystemDashboardXmlWriter> dashboardWriter = new CSystemDashboardXmlWriter();
            dashboardWriter->AddToWriter(dashboard.Get(), m_writer.Get());
        }
        m_writer->WriteStartElement("activity");
        m_headHasDashboard = static_cast<bool>(dashboard);

        CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetSingleton();
        VALIDATE_POINTER_VX_v2(factory.Get(), 1);
        m_writerThread = factory->CreateThread();
        VALIDATE_POINTER_VX_v2(m_writerThread.Get(), 1);
        m_writerThread->SetName(kName);

        m_state = EState::Open;
        PushHead();
        // The thread's own reference, given back by the thread when it ends.
        AddRef();
        try
        {
            m_writerThread->Start(&CActivityLogger::WriterThreadProc, this);
        }
        catch (...)
        {
            m_state = EState::Failed;
            Release();
            throw;
        }
        return S_OK;
    }
    catch (...)
    {
        CError::HandleAndDelete(
            WrapCurrentError<CError>(kFile, __LINE__, "Attempted to initialize the activity logger"),
            eSeverityBug, kTopic);
        return E_FAIL;
    }
}

HRESULT CActivityLogger::Close()
{
    try
    {
        try
        {
            VALIDATE_POINTER_VX_v2(m_recordLock.get(), 1);
            CLocalLock lock(m_recordLock.get());
            const EState state = m_state;
            if (state == EState::Open && m_writerThread && m_writerThread->IsRunning())
            {
                CError* endFailed = nullptr;
                try
                {
                    m_writer->WriteEndElement("activity");
                    m_writer->WriteEndElement("log");
                    PushTarget();
                }
                catch (...)
                {
                    endFailed =
                        WrapCurrentError<CError>(kFile, __LINE__, "Could not write the end of the log.");
                }
                // The thread ends even when the end tags could not be written.
                CRefPtr<CActivityOutput> last = new CActivityOutput();
                last->m_last = true;
                Produce(last);
                if (endFailed)
                {
                    (void)m_writerThread->Wait(kCloseWaitMs);
                    m_state = EState::Closed;
                    throw endFailed;
                }
                if (!m_writerThread->Wait(kCloseWaitMs) && !m_writerThread->Terminate())
                {
                    m_state = EState::Closed;
                    throw NewError<CError>(nullptr, kFile, __LINE__,
                                           "Unable to terminate an activity log file");
                }
                m_state = EState::Closed;
                if (!m_finished)
                {
                    CompleteFileAfterFailure();
                }
            }
            else if (state == EState::Failed || state == EState::Open)
            {
                m_state = EState::Closed;
                if (m_writerThread && !m_writerThread->IsRunning() && !m_finished)
                {
                    CompleteFileAfterFailure();
                }
            }
        }
        catch (...)
        {
            throw WrapCurrentError<CError>(kFile, __LINE__,
                                           "Attempted to complete and close an activity log file");
        }
        return S_OK;
    }
    catch (...)
    {
        CError::HandleAndDelete(
            WrapCurrentError<CError>(kFile, __LINE__, "Attempted to cleanup the activity logger"),
            eSeverityBug, kTopic);
        return E_FAIL;
    }
}

HRESULT CActivityLogger::GetLogData(std::unique_ptr<char[]>& data, std::uint64_t& count)
{
    try
    {
        VALIDATE_POINTER_VX_v2(m_recordLock.get(), 1);
        VALIDATE_POINTER_VX_v2(m_fileManager.Get(), 1);
        CLocalLock lock(m_recordLock.get());
        if (m_state == EState::Open)
        {
            CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetSingleton();
            VALIDATE_POINTER_VX_v2(factory.Get(), 1);
            CRefPtr<CActivityOutput> flush = new CActivityOutput();
            flush->m_done = factory->CreateInstanceTrigger();
            VALIDATE_POINTER_VX_v2(flush->m_done.get(), 1);
            Produce(flush);
            // Once the writer thread has stopped nobody sets the trigger; what it wrote is in the file.
            const std::uint32_t started = Tick();
            while (!flush->m_done->Wait(kFlushPollMs) && m_state == EState::Open &&
                   Tick() - started < static_cast<std::uint32_t>(kFlushWaitMs))
            {
            }
        }
        CRefPtr<ISystemDashboard> dashboard = LookUpDashboard();

        CLocalLock fileLock(m_fileLock.get());
        const std::string path = CopyOf(m_logPath);
        CRefPtr<IPlatformFile> file = m_fileManager->OpenFile(path.c_str(), 1, 3);
        if (!file)
        {
            data.reset();
            count = 0;
            return E_FAIL;
        }
        const std::string closing = m_finished ? std::string() : BuildClosingPart(dashboard.Get());
        // A file that could not take the head gets it here, so the document is whole.
        const std::string head = m_finished || m_fileHasHead ? std::string() : m_head;
        const std::int64_t sizeOnDisk = file->GetFileSizeInBytes();
        const std::uint64_t capacity = head.size() + static_cast<std::uint64_t>(sizeOnDisk) + closing.size();
        std::unique_ptr<char[]> bytes(new char[capacity]);
        std::memset(bytes.get(), kFiller, capacity);
        std::memcpy(bytes.get(), head.data(), head.size());
        const std::int64_t read =
            sizeOnDisk > 0 ? file->ReadBytes(bytes.get() + head.size(), sizeOnDisk, true) : 0;
        if (!file->IsEOF())
        {
            file->Close();
            data = std::move(bytes);
            count = capacity;
            return E_FAIL;
        }
        file->Close();
        const std::uint64_t used = head.size() + static_cast<std::uint64_t>(read);
        std::memcpy(bytes.get() + used, closing.data(), closing.size());
        std::memset(bytes.get() + used + closing.size(), 0, capacity - used - closing.size());
        data = std::move(bytes);
        count = used + closing.size();
        return S_OK;
    }
    catch (...)
    {
        CError::HandleAndDelete(
            WrapCurrentError<CError>(kFile, __LINE__, "Attempted to read activity log data into a buffer"),
            eSeverityBug, kTopic);
        return E_FAIL;
    }
}

std::string CActivityLogger::BuildClosingPart(ISystemDashboard* dashboard)
{
    CRefPtr<CXmlWriterBufferTarget> target = new CXmlWriterBufferTarget(kTargetCapacity);
    CRefPtr<CXmlWriter> writer = new CXmlWriter();
    writer->SetupWriter(target.Get(), kWriterBufferSize);
    // Brings the new writer to where the log's writer stood after the file's last block, with the
    // same bytes still to come. Before the first record the log's writer still holds the start of
    // "activity": the closing part then carries it, closed at once.
    writer->WriteStartDocument();
    writer->WriteStartElement("log");
    if (m_fileHasRecords)
    {
        writer->WriteStartElement("activity");
        writer->WriteStartElement("bogus");
        writer->WriteEndElement("bogus");
        target->Clear();
    }
    else if (m_headHasDashboard)
    {
        writer->WriteStartElement("bogus");
        writer->WriteEndElement("bogus");
        target->Clear();
        writer->WriteStartElement("activity");
    }
    else
    {
        writer->WriteStartElement("activity");
        target->Clear();
    }
    writer->WriteEndElement("activity");
    if (dashboard)
    {
        CRefPtr<CSystemDashboardXmlWriter> dashboardWriter = new CSystemDashboardXmlWriter();
        dashboardWriter->AddToWriter(dashboard, writer.Get());
    }
    writer->WriteEndElement("log");
    return std::string(target->GetBuffer(), target->GetSize());
}

void CActivityLogger::CompleteFileAfterFailure()
{
    // The failure has been reported once already; a second failure here changes nothing for the user.
    try
    {
        const std::string closing = (m_fileHasHead ? std::string() : m_head) + BuildClosingPart(nullptr);
        AppendToFile(closing.data(), static_cast<std::uint32_t>(closing.size()), true, true, "closing");
        m_finished = true;
    }
    catch (...)
    {
        DiscardCurrentError();
    }
}

void CActivityLogger::AppendToFile(const char* bytes, std::uint32_t count, bool holdsHead, bool holdsRecords,
                                   const char* kind)
{
    if (count == 0)
    {
        return;
    }
    VALIDATE_POINTER_VX_v2(m_fileLock.get(), 1);
    VALIDATE_POINTER_VX_v2(m_fileManager.Get(), 1);
    CLocalLock lock(m_fileLock.get());
    const std::string path = CopyOf(m_logPath);
    std::error_code error;
    const std::uintmax_t before = std::filesystem::file_size(path, error);
    try
    {
        CRefPtr<IPlatformFile> file = m_fileManager->OpenFile(path.c_str(), 4, 3);
        VALIDATE_POINTER_VX_v2(file.Get(), 1);
        try
        {
            (void)file->WriteBytes(bytes, count, false, false);
        }
        catch (...)
        {
            try
            {
                file->Close();
            }
            catch (...)
            {
                DiscardCurrentError();
            }
            throw;
        }
        file->Close();
    }
    catch (...)
    {
        // A block half on disk would leave the document malformed: the file goes back to its last
        // whole block.
        std::uintmax_t written = 0;
        if (!error)
        {
            std::error_code sizeError;
            const std::uintmax_t after = std::filesystem::file_size(path, sizeError);
            written = !sizeError && after > before ? after - before : 0;
            std::error_code resizeError;
            std::filesystem::resize_file(path, before, resizeError);
        }
        throw WrapCurrentError<CError>(
            kFile, __LINE__,
            FormatText("Error writting to log file (%s): wrote %u bytes when attempting to write %u bytes",
                       kind, static_cast<unsigned>(written), static_cast<unsigned>(count))
                .c_str());
    }
    if (holdsHead)
    {
        m_fileHasHead = true;
    }
    if (holdsRecords)
    {
        m_fileHasRecords = true;
    }
}

void CActivityLogger::PushTarget()
{
    try
    {
        VALIDATE_POINTER_VX_v2(m_target.Get(), 1);
        const std::uint32_t size = m_target->GetSize();
        if (size == 0)
        {
            // An empty block would be taken for a flush request.
            return;
        }
        CRefPtr<CActivityOutput> block = new CActivityOutput();
        block->m_bytes.reset(new char[size]);
        std::memcpy(block->m_bytes.get(), m_target->GetBuffer(), size);
        block->m_count = size;
        m_target->Clear();
        Produce(block);
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(
            kFile, __LINE__, "Attempted to log the bytes from the writer target via an activity output");
    }
}

void CActivityLogger::PushHead()
{
    VALIDATE_POINTER_VX_v2(m_target.Get(), 1);
    const std::uint32_t size = m_target->GetSize();
    CRefPtr<CActivityOutput> block = new CActivityOutput();
    block->m_bytes.reset(new char[size]);
    std::memcpy(block->m_bytes.get(), m_target->GetBuffer(), size);
    block->m_count = size;
    block->m_head = true;
    m_head.assign(m_target->GetBuffer(), size);
    m_target->Clear();
    Produce(block);
}

void CActivityLogger::Produce(const CRefPtr<CActivityOutput>& block)
{
    // Once the writer thread is gone a queued block would only wait for ever.
    if (m_state == EState::Open)
    {
        m_queue.Produce(block, false);
    }
}

std::uint32_t CActivityLogger::WriterThreadProc(void* argument)
{
    CRefPtr<CActivityLogger> logger(static_cast<CActivityLogger*>(argument));
    logger->RunWriter();
    return 0;
}

void CActivityLogger::RunWriter()
{
    try
    {
        std::unique_ptr<char[]> buffer(new char[kFileBufferSize]);
        std::memset(buffer.get(), kFiller, kFileBufferSize);
        std::uint32_t used = 0;
        bool bufferHoldsHead = false;
        bool bufferHoldsRecords = false;
        std::uint32_t lastWrite = Tick();
        const auto writeBuffer = [&](const char* kind)
        {
            AppendToFile(buffer.get(), used, bufferHoldsHead, bufferHoldsRecords, kind);
            std::memset(buffer.get(), kFiller, kFileBufferSize);
            used = 0;
            bufferHoldsHead = false;
            bufferHoldsRecords = false;
            lastWrite = Tick();
        };
        while (!PlatformThreadStopRequested())
        {
            bool timedOut = false;
            CRefPtr<CActivityOutput> block =
                m_queue.Consume(static_cast<std::int32_t>(kWriteIntervalMs), timedOut);
            if (timedOut)
            {
                // Records that stop arriving still reach the file soon.
                if (used > 0 && Tick() - lastWrite > kWriteIntervalMs)
                {
                    writeBuffer("timed buffer");
                }
                continue;
            }
            if (!block)
            {
                break;
            }
            if (block->m_count + used > kFileBufferSize)
            {
                writeBuffer("full buffer");
            }
            if (block->m_bytes && block->m_count > kFileBufferSize)
            {
                AppendToFile(block->m_bytes.get(), block->m_count, block->m_head, !block->m_head,
                             "full buffer");
                lastWrite = Tick();
            }
            else if (block->m_bytes)
            {
                std::memcpy(buffer.get() + used, block->m_bytes.get(), block->m_count);
                used += block->m_count;
                bufferHoldsHead = bufferHoldsHead || block->m_head;
                bufferHoldsRecords = bufferHoldsRecords || !block->m_head;
            }
            const bool flushRequest = !block->m_bytes;
            if ((used > 0 && Tick() - lastWrite > kWriteIntervalMs) || (block->m_last && used > 0) ||
                flushRequest)
            {
                writeBuffer("timed buffer");
            }
            if (block->m_done)
            {
                block->m_done->Set();
            }
            if (block->m_last)
            {
                m_finished = true;
                break;
            }
        }
        EState open = EState::Open;
        m_state.compare_exchange_strong(open, EState::Failed);
        ReleaseQueuedBlocks();
    }
    catch (...)
    {
        CError* error = WrapCurrentError<CError>(
            kFile, __LINE__,
            FormatText("The activity log \"%s\" could not be written; later records are not written to it.",
                       CopyOf(m_logPath).c_str())
                .c_str());
        // The state changes before the report, which may come back here through the error manager.
        EState open = EState::Open;
        m_state.compare_exchange_strong(open, EState::Failed);
        ReleaseQueuedBlocks();
        CError::HandleAndDelete(error, eSeverityBug, kTopic);
    }
}

void CActivityLogger::ReleaseQueuedBlocks()
{
    try
    {
        for (;;)
        {
            bool timedOut = false;
            CRefPtr<CActivityOutput> block = m_queue.Consume(0, timedOut);
            if (timedOut || !block)
            {
                break;
            }
            if (block->m_done)
            {
                block->m_done->Set();
            }
        }
    }
    catch (...)
    {
        DiscardCurrentError();
    }
}

void CActivityLogger::OnOutput(std::uint32_t, const char*)
{
}

void CActivityLogger::RecordText(const char* element, const char* attribute, const char* name,
                                 const char* text)
{
    if (m_state != EState::Open)
    {
        return;
    }
    VALIDATE_POINTER_VX_v2(m_recordLock.get(), 1);
    CLocalLock lock(m_recordLock.get());
    if (m_state != EState::Open)
    {
        return;
    }
    CRecordElements elements(*m_writer);
    m_inRecord = true;
    try
    {
        elements.Start(element);
        m_writer->WriteAttribute("time", "%u", Elapsed());
        m_writer->WriteAttribute(attribute, "%s", OrDefault(name, "Untitled"));
        m_writer->WriteText("%.*s", kMaxTextBytes, OrDefault(text, "Blank"));
        elements.End();
    }
    catch (...)
    {
        m_inRecord = false;
        elements.Abandon();
        try
        {
            PushTarget();
        }
        catch (...)
        {
            DiscardCurrentError();
        }
        throw;
    }
    m_inRecord = false;
    WriteDeferredFailures();
    PushTarget();
}

void CActivityLogger::OnRecordAction(const char* name, const char* text)
{
    try
    {
        RecordText("action", "name", name, text);
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__,
                                       "Attempted to record an action in the activity logger");
    }
}

void CActivityLogger::OnRecordCheckpoint(const char* name, const char* text)
{
    try
    {
        RecordText("checkpoint", "name", name, text);
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Attempted to record ******* in the activity logger");
    }
}

void CActivityLogger::OnRecordComment(const char* area, const char* text)
{
    try
    {
        RecordText("note", "area", area, text);
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Attempted to record ******* in the activity logger");
    }
}

namespace
{
struct SIdentityValues
{
    std::string name;
    std::int32_t id = 0;
};

SIdentityValues ValuesOf(const IIdentity* identity)
{
    VALIDATE_POINTER_VX_v2(identity, 0);
    const char* name = identity->GetName();
    return {name && *name ? name : "Untitled", identity->GetId()};
}
} // namespace

void CActivityLogger::RecordIdentity(const char* element, IIdentity* identity)
{
    if (m_state != EState::Open)
    {
        return;
    }
    const SIdentityValues values = ValuesOf(identity);
    VALIDATE_POINTER_VX_v2(m_recordLock.get(), 1);
    CLocalLock lock(m_recordLock.get());
    if (m_state != EState::Open)
    {
        return;
    }
    CRecordElements elements(*m_writer);
    m_inRecord = true;
    try
    {
        elements.Start(element);
        m_writer->WriteAttribute("time", "%u", Elapsed());
        m_writer->WriteAttribute("name", "%s", values.name.c_str());
        m_writer->WriteAttribute("id", "%d", values.id);
        elements.End();
    }
    catch (...)
    {
        m_inRecord = false;
        elements.Abandon();
        try
        {
            PushTarget();
        }
        catch (...)
        {
            DiscardCurrentError();
        }
        throw;
    }
    m_inRecord = false;
    WriteDeferredFailures();
    PushTarget();
}

void CActivityLogger::OnRecordOp(IOp* op)
{
    try
    {
        RecordIdentity("op", op);
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Error in method CActivityLogger::OnRecordOp()");
    }
}

void CActivityLogger::OnRecordEvent(IEvent* event)
{
    try
    {
        RecordIdentity("event", event);
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__, "Error in method CActivityLogger::OnRecordEvent()");
    }
}

void CActivityLogger::OnRecordStateChange(IState* left, IState* entered)
{
    try
    {
        if (m_state != EState::Open)
        {
            return;
        }
        const SIdentityValues from = ValuesOf(left);
        const SIdentityValues to = ValuesOf(entered);
        VALIDATE_POINTER_VX_v2(m_recordLock.get(), 1);
        CLocalLock lock(m_recordLock.get());
        if (m_state != EState::Open)
        {
            return;
        }
        CRecordElements elements(*m_writer);
        m_inRecord = true;
        try
        {
            elements.Start("state");
            m_writer->WriteAttribute("time", "%u", Elapsed());
            elements.Start("from");
            m_writer->WriteAttribute("name", "%s", from.name.c_str());
            m_writer->WriteAttribute("id", "%d", from.id);
            elements.End();
            elements.Start("to");
            m_writer->WriteAttribute("name", "%s", to.name.c_str());
            m_writer->WriteAttribute("id", "%d", to.id);
            elements.End();
            elements.End();
        }
        catch (...)
        {
            m_inRecord = false;
            elements.Abandon();
            try
            {
                PushTarget();
            }
            catch (...)
            {
                DiscardCurrentError();
            }
            throw;
        }
        m_inRecord = false;
        WriteDeferredFailures();
        PushTarget();
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__,
                                       "Error in method CActivityLogger::OnRecordStateChange()");
    }
}

CActivityLogger::SFailure CActivityLogger::DescribeFailure(CError* error, std::int32_t severity,
                                                           const char* topic)
{
    SFailure failure;
    failure.type = SeverityWord(severity);
    failure.topic = OrDefault(topic, "");
    for (CError* link = error; link; link = link->GetInnerError())
    {
        SErrorEntry entry;
        const char* file = link->GetFile();
        if (!file)
        {
            entry.file = "No filename given";
        }
        else
        {
            CText name;
            if (m_fileManager)
            {
                (void)m_fileManager->ExtractFileName(file, name);
            }
            else
            {
                name = file;
            }
            entry.file = OrDefault(name.GetText(), "");
        }
        entry.line = static_cast<std::uint32_t>(link->GetLine());
        entry.message = OrDefault(link->GetMessage(), "");
        failure.chain.push_back(std::move(entry));
    }
    return failure;
}

void CActivityLogger::WriteFailure(const SFailure& failure)
{
    CRecordElements elements(*m_writer);
    m_inRecord = true;
    try
    {
        elements.Start("failure");
        m_writer->WriteAttribute("time", "%u", Elapsed());
        m_writer->WriteAttribute("type", "%s", failure.type.c_str());
        m_writer->WriteAttribute("name", "%s", failure.topic.c_str());
        for (const SErrorEntry& entry : failure.chain)
        {
            elements.Start("error");
            m_writer->WriteAttribute("file", "%s", entry.file.c_str());
            m_writer->WriteAttribute("line", "%u", entry.line);
            m_writer->WriteText("%.*s", kMaxTextBytes, entry.message.c_str());
            elements.End();
        }
        elements.End();
    }
    catch (...)
    {
        m_inRecord = false;
        elements.Abandon();
        throw;
    }
    m_inRecord = false;
}

void CActivityLogger::WriteDeferredFailures()
{
    while (!m_deferredFailures.empty())
    {
        const SFailure failure = std::move(m_deferredFailures.front());
        m_deferredFailures.erase(m_deferredFailures.begin());
        WriteFailure(failure);
    }
}

HRESULT CActivityLogger::OnError(CError*& error, std::int32_t severity, const char* topic, std::uint32_t)
{
    // Never reports: a report would come straight back here through the error manager.
    try
    {
        if (m_state != EState::Open || !error)
        {
            return S_OK;
        }
        const SFailure failure = DescribeFailure(error, severity, topic);
        VALIDATE_POINTER_VX_v2(m_recordLock.get(), 1);
        CLocalLock lock(m_recordLock.get());
        if (m_inRecord)
        {
            // Handled from inside the XML writer while it writes another record on this thread.
            m_deferredFailures.push_back(failure);
            return S_OK;
        }
        if (m_state != EState::Open)
        {
            return S_OK;
        }
        try
        {
            WriteFailure(failure);
        }
        catch (...)
        {
            try
            {
                PushTarget();
            }
            catch (...)
            {
                DiscardCurrentError();
            }
            throw;
        }
        PushTarget();
        return S_OK;
    }
    catch (...)
    {
        DiscardCurrentError();
        return E_FAIL;
    }
}
