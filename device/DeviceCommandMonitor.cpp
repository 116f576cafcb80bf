#include "device/DeviceCommandMonitor.h"

#include "shared/platform/IPathManager.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/LocalLock.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr const char* kFile = "DeviceCommandMonitor";
constexpr std::uint8_t kImagerRun = 0x1B;
// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kFileTimeEpochOffset = 116444736000000000ull;
constexpr std::size_t kPieceSize = 256;
constexpr int kLoggedParams = 18;
constexpr const char* kUsbTransferMessage =
    "An error occured transfering data from the scanner.  This usually indates a USB problem.  Possibly the "
    "scanner was unplugged during use?";
constexpr const char* kUsbTransferTopic = "Scanner.UsbTransferError";

std::mutex g_nameGuard;

[[noreturn]] void Wrap(int line, const char* context)
{
    throw WrapCurrentError<CDeviceCommandMonitorError>(kFile, line, context, EComText::Append,
                                                       EUnknownText::Short);
}

[[noreturn]] void FailText(int line, const char* text)
{
    throw NewError<CDeviceCommandMonitorError>(nullptr, kFile, line, "%s", text);
}

// One piece of an entry: at most 255 characters, as the log has always cut them.
void AppendPiece(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendPiece(std::string& out, const char* format, ...)
{
    char buffer[kPieceSize];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0)
    {
        return;
    }
    out.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(written), kPieceSize - 1));
}

// The log's line ends are those of the platform it was first read on.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text)
    {
        if (c == '\n')
        {
            out += '\r';
        }
        out += c;
    }
    return out;
}

void FormatEntry(std::string& out, const IDeviceCommandMonitor::CCommandLogEntry& entry, bool packets,
                 bool texts, bool times)
{
    const DeviceCommand& packet = entry.GetPacket();
    AppendPiece(out, "%s", "\n----------------------------------------\n\n");
    if (packet.Type() == 0)
    {
        AppendPiece(out, "%s", "NULL command. ");
    }
    else
    {
        AppendPiece(out, "COMMAND: 0x%02X. ", packet.Type());
    }
    if (times)
    {
        const std::uint64_t sinceUnix = entry.GetTime() - kFileTimeEpochOffset;
        const std::time_t seconds = static_cast<std::time_t>(sinceUnix / 10000000ull);
        const int milliseconds = static_cast<int>((sinceUnix / 10000ull) % 1000ull);
        std::tm local{};
        localtime_r(&seconds, &local);
        AppendPiece(out, " %d-%d-%d  %02d:%02d:%02d.%d", local.tm_mon + 1, local.tm_mday,
                    local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
    }
    AppendPiece(out, "%s", "\n\n");
    if (texts)
    {
        AppendPiece(out, "%s\n", entry.GetText());
    }
    if (packets)
    {
        AppendPiece(out, "MAGIC NUMBER:0x%X\tINFO#:0x%X\nPARAMS: 0x", packet.U16(DeviceCommand::kMagicOffset),
                    packet.U8(DeviceCommand::kInfoOffset));
        for (int i = 0; i < kLoggedParams; ++i)
        {
            AppendPiece(out, "%2X,", packet.U8(DeviceCommand::kParamsOffset + static_cast<std::size_t>(i)));
        }
    }
}

// Appends the text; a write that fails part-way is cut back, so the file keeps exactly what it held.
bool AppendToFile(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        return false;
    }
    struct stat before
    {
    };
    const bool known = ::fstat(fd, &before) == 0;
    std::size_t done = 0;
    bool ok = known;
    while (ok && done < text.size())
    {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    if (!ok && known && ::ftruncate(fd, before.st_size) != 0)
    {
        ok = false;
    }
    ::close(fd);
    return ok;
}
} // namespace

IDeviceCommandMonitor::CCommandLogEntry::CCommandLogEntry(const char* text, const DeviceCommand* packet,
                                                          std::uint64_t time)
    : m_time(time)
{
    if (text)
    {
        std::strncpy(m_text, text, kMaxText);
    }
    if (packet)
    {
        m_packet = *packet;
    }
}

CDeviceCommandMonitor::CDeviceCommandMonitor() = default;

CDeviceCommandMonitor::~CDeviceCommandMonitor()
{
    try
    {
        m_queue.clear();
        m_comm = nullptr;
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CDeviceCommandMonitorError>(
            kFile, __LINE__, "Error in ~CDeviceCommandMonitor()", EComText::Append, EUnknownText::Short));
    }
}

void CDeviceCommandMonitor::SetScanComm(const CRefPtr<IScanComm>& comm)
{
    m_comm = comm;
}

CRefPtr<IScanComm> CDeviceCommandMonitor::GetScanComm() const
{
    return m_comm;
}

void CDeviceCommandMonitor::SetLogFileName(const std::string& name)
{
    std::lock_guard<std::mutex> guard(g_nameGuard);
    m_logFileName = name;
}

std::size_t CDeviceCommandMonitor::GetQueueLength() const
{
    CLocalLock lock(m_queueLock.get());
    return m_queue.size();
}

std::uint64_t CDeviceCommandMonitor::GetTime()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) *
               10u +
           kFileTimeEpochOffset;
}

void CDeviceCommandMonitor::Initialize()
{
    try
    {
        const std::uint64_t now = GetTime();
        CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetCurrentOrSingleton();
        ThrowIfNull(factory.Get());
        std::unique_ptr<IPlatformInfiniteLock> commandLock = factory->CreateInfiniteLock();
        ThrowIfNull(commandLock.get());
        std::unique_ptr<IPlatformInfiniteLock> queueLock = factory->CreateInfiniteLock();
        ThrowIfNull(queueLock.get());
        m_commandLock = std::move(commandLock);
        m_queueLock = std::move(queueLock);
        Enqueue(std::make_unique<CCommandLogEntry>("DeviceCommandMonitor initialized!", nullptr, now));
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CDeviceCommandMonitorError>(
            kFile, __LINE__, "Error in Initialize()", EComText::Append, EUnknownText::Short));
    }
}

void CDeviceCommandMonitor::Enqueue(EntryPtr entry)
{
    CLocalLock lock(m_queueLock.get());
    m_queue.push_back(std::move(entry));
    const std::uint32_t limit = m_queueLimit;
    while (limit != 0 && m_queue.size() > limit)
    {
        m_queue.pop_front();
    }
}

std::string CDeviceCommandMonitor::LogFileName() const
{
    std::lock_guard<std::mutex> guard(g_nameGuard);
    return m_logFileName;
}

void CDeviceCommandMonitor::RunExchange(const DeviceCommand& packet, DeviceCommand* reply,
                                        const CRefPtr<IImageDataListener>* listener, const char* text)
{
    CLocalLock lock(m_commandLock.get());
    try
    {
        if (!m_comm)
        {
            FailText(__LINE__, "No ScanComm was attached to the DeviceCommandMonitor!!!");
        }
        EntryPtr entry;
        try
        {
            entry = std::make_unique<CCommandLogEntry>(text, &packet, GetTime());
        }
        catch (...)
        {
            CError::LogAndDelete(WrapCurrentError<CDeviceCommandMonitorError>(
                kFile, __LINE__,
                listener ? "ERROR  creating command log entry!!!\n" : "ERROR  creating command log entry!!!",
                EComText::Append, EUnknownText::Short));
        }
        try
        {
            const bool imagerRun = packet.Type() == kImagerRun;
            if (!listener && imagerRun)
            {
                FailText(__LINE__, "IMAGER_RUN command illegally passed through 'CommandResponse()'. Use "
                                   "StartImaging() instead.");
            }
            if (listener && !imagerRun)
            {
                FailText(__LINE__, "Generic Command/Response illegally passed through 'StartImaging()'. Use "
                                   "CommandResponse() instead.");
            }
            if (listener)
            {
                m_comm->StartImaging(packet, *listener);
            }
            else if (reply)
            {
                m_comm->CommandResponse(packet, *reply);
            }
            else
            {
                m_comm->Command(packet);
            }
        }
        catch (...)
        {
            Wrap(__LINE__, "Communicating with ScanComm");
        }
        if (entry)
        {
            Enqueue(std::move(entry));
        }
        if (m_writeThrough)
        {
            const std::string name = LogFileName();
            WriteCommandLog(name.empty() ? nullptr : name.c_str(), true, true, true);
        }
    }
    catch (CError*)
    {
        Wrap(__LINE__, "Error sending a commmand response in the CDeviceCommandMonitor.");
    }
    catch (...)
    {
        Wrap(__LINE__, "Unknown error sending a commmand response in the CDeviceCommandMonitor.");
    }
}

void CDeviceCommandMonitor::Command(const DeviceCommand& packet, std::uint32_t wait, const char* text)
{
    try
    {
        CommandResponse(packet, nullptr, wait, text);
    }
    catch (...)
    {
        Wrap(__LINE__, "Error in Command()");
    }
}

void CDeviceCommandMonitor::CommandResponse(const DeviceCommand& packet, DeviceCommand* reply, std::uint32_t,
                                            const char* text)
{
    try
    {
        RunExchange(packet, reply, nullptr, text);
    }
    catch (...)
    {
        CError::HandleAndDelete(
            WrapCurrentError<CDeviceCommandMonitorError>(kFile, __LINE__, kUsbTransferMessage,
                                                         EComText::AppendAfterTwoBlanks, EUnknownText::Short),
            eSeverityExplain, kUsbTransferTopic);
    }
}

void CDeviceCommandMonitor::StartImaging(const DeviceCommand& packet,
                                         const CRefPtr<IImageDataListener>& listener, std::uint32_t,
                                         const char* text)
{
    try
    {
        RunExchange(packet, nullptr, &listener, text);
    }
    catch (...)
    {
        Wrap(__LINE__, "Error in CommandResponse()");
    }
}

void CDeviceCommandMonitor::SendCommand(const DeviceCommand& packet, const char* text)
{
    RunExchange(packet, nullptr, nullptr, text);
}

void CDeviceCommandMonitor::Exchange(const DeviceCommand& packet, DeviceCommand& reply, const char* text)
{
    // A reply left from an earlier exchange must not pass for this one's.
    reply = DeviceCommand();
    RunExchange(packet, &reply, nullptr, text);
    if (reply.U16(DeviceCommand::kMagicOffset) != DeviceCommand::kMagic || reply.Type() != packet.Type())
    {
        throw NewError<CDeviceCommandMonitorError>(
            nullptr, kFile, __LINE__,
            "The scanner answered command 0x%02X with a reply to command "
            "0x%02X.",
            packet.Type(), reply.Type());
    }
    if (reply.U8(DeviceCommand::kInfoOffset) != 0)
    {
        throw NewError<CDeviceCommandMonitorError>(nullptr, kFile, __LINE__,
                                                   "The scanner refused command 0x%02X (reply code %u).",
                                                   packet.Type(), reply.U8(DeviceCommand::kInfoOffset));
    }
}

void CDeviceCommandMonitor::OnStatusChange(CRefPtr<IScanlineHeader> header)
{
    try
    {
        if (!header)
        {
            return;
        }
        const std::uint32_t status = header->GetMotorStatus(1, 0) & kPanStatusMask;
        if (status == m_lastPanStatus)
        {
            return;
        }
        m_lastPanStatus = status;
        char text[CCommandLogEntry::kMaxText + 1];
        std::snprintf(text, sizeof text,
                      "PANDRIVE STATUS CHANGED: InMotion=%d, Dir=%d, HomeSense=%d, Stalled=%d.",
                      (status >> 1) & 1, (status >> 7) & 1, (status >> 8) & 1, (status >> 13) & 1);
        Enqueue(std::make_unique<CCommandLogEntry>(text, nullptr, GetTime()));
        if (m_writeThrough)
        {
            const std::string name = LogFileName();
            WriteCommandLog(name.empty() ? nullptr : name.c_str(), false, true, true);
        }
    }
    catch (...)
    {
        Wrap(__LINE__, "Error logging pan status change");
    }
}

CRefPtr<IScanlineHeader> CDeviceCommandMonitor::GetScannerStatus()
{
    try
    {
        if (!m_comm)
        {
            FailText(__LINE__, "No ScanComm was attached to the DeviceCommandMonitor!!!");
        }
        return m_comm->GetScannerStatus();
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CDeviceCommandMonitor::GetScannerStatus()");
    }
}

CRefPtr<IScanlineHeader> CDeviceCommandMonitor::PollForScannerStatus(std::uint32_t timeoutMs,
                                                                     std::uint32_t periodMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto elapsedMs = [&]
    {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    const std::uint32_t period = std::max<std::uint32_t>(periodMs, 1);
    while (elapsedMs() < timeoutMs)
    {
        CRefPtr<IScanlineHeader> header = GetScannerStatus();
        if (header)
        {
            VALIDATE_POINTER_VX_v2(header.Get(), 0);
            return header;
        }
        const std::uint64_t elapsed = elapsedMs();
        if (elapsed >= timeoutMs)
        {
            break;
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<std::uint64_t>(period, timeoutMs - elapsed)));
    }
    FailText(__LINE__, "CDeviceCommandMonitor::PollForScannerStatus() timed out");
}

void CDeviceCommandMonitor::ClearScannerStatus()
{
    if (!m_comm)
    {
        FailText(__LINE__, "No ScanComm was attached to the DeviceCommandMonitor!!!");
    }
    m_comm->ClearScannerStatus();
}

std::unique_ptr<std::uint8_t[]> CDeviceCommandMonitor::RetrieveData(const DeviceCommand* command,
                                                                    DeviceCommand* reply)
{
    try
    {
        if (!m_comm)
        {
            FailText(__LINE__, "No ScanComm was attached to the DeviceCommandMonitor!!!");
        }
        return m_comm->RetrieveData(command, reply);
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CDeviceCommandMonitor::RetrieveData()");
    }
}

void CDeviceCommandMonitor::WriteCommandLog(const char* name, bool writePackets, bool writeTexts,
                                            bool writeTimes)
{
    try
    {
        std::string path;
        if (name)
        {
            path = name;
        }
        else
        {
            CRefPtr<IPathManager> paths = SystemGetPathManager();
            const char* folder = paths ? paths->GetPath(kLogPathId, false) : nullptr;
            // Never the working directory: without a log folder there is nowhere to write.
            if (!folder || folder[0] != '/')
            {
                FailText(__LINE__, "No log folder is set for the command log.");
            }
            std::filesystem::create_directories(folder);
            path = (std::filesystem::path(folder) / kLogFileName).string();
        }
        std::deque<EntryPtr> taken;
        {
            CLocalLock lock(m_queueLock.get());
            taken.swap(m_queue);
        }
        std::string text;
        try
        {
            for (const EntryPtr& entry : taken)
            {
                FormatEntry(text, *entry, writePackets, writeTexts, writeTimes);
            }
            if (!AppendToFile(path, WithCrLf(text)))
            {
                throw NewError<CDeviceCommandMonitorError>(nullptr, kFile, __LINE__,
                                                           "Could not append to the command log \"%s\": %s",
                                                           path.c_str(), std::strerror(errno));
            }
        }
        catch (...)
        {
            // The entries stay queued for the next attempt, ahead of those that came meanwhile.
            CLocalLock lock(m_queueLock.get());
            while (!m_queue.empty())
            {
                taken.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
            m_queue.swap(taken);
            const std::uint32_t limit = m_queueLimit;
            while (limit != 0 && m_queue.size() > limit)
            {
                m_queue.pop_front();
            }
            Wrap(__LINE__, "Error writing the command log!");
        }
    }
    catch (...)
    {
        CError::HandleAndDelete(
            WrapCurrentError<CDeviceCommandMonitorError>(kFile, __LINE__, "Error in WriteCommandLog()",
                                                         EComText::Append, EUnknownText::Short),
            eSeveritySilent, "Scanner.DeviceCommandMonitor");
    }
}
