#include "device/controllers/PersistentStoreController.h"

#include "device/controllers/PartControllerSupport.h"
#include "device/controllers/ScannerUserPrompt.h"
#include "device/parts/PartGuard.h"
#include "device/parts/PersistentStoreFactory.h"
#include "shared/platform/ReplacementFile.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/LocalLock.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/TypeConvert.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace
{
constexpr const char* kFile = "PersistentStoreController";
constexpr const char* kDebugArea = "General";
constexpr char kSumMarker[] = "~SumOfWords:";
// The marker with its terminating zero.
constexpr char kBuildTimeMarker[] = "CompilationTime";

[[noreturn]] void Fail(int line, const char* text)
{
    throw NewError<CError>(nullptr, kFile, line, "%s", text);
}

std::uint32_t LoadU32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void StoreU32(std::uint8_t* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// A file read whole when it holds at most `limit` bytes; a larger one is measured, not read.
struct SFileBytes
{
    bool opened = false;
    std::uintmax_t size = 0;
    std::vector<std::uint8_t> bytes;
    // The whole file arrived.
    bool complete = false;
};

SFileBytes ReadBoundedFile(const char* fileName, std::uintmax_t limit)
{
    SFileBytes file;
    if (!fileName)
    {
        return file;
    }
    std::ifstream stream(fileName, std::ios::binary | std::ios::ate);
    if (!stream)
    {
        return file;
    }
    file.opened = true;
    const std::streamoff end = stream.tellg();
    if (end < 0)
    {
        return file;
    }
    file.size = static_cast<std::uintmax_t>(end);
    if (file.size > limit)
    {
        return file;
    }
    file.bytes.resize(static_cast<std::size_t>(file.size));
    stream.seekg(0);
    stream.read(reinterpret_cast<char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
    file.complete = static_cast<std::uintmax_t>(stream.gcount()) == file.size;
    return file;
}

// Writes a user's file through a temporary file renamed over it, so a failed write leaves the last
// good one.
void WriteReplacement(const char* fileName, const std::uint8_t* data, std::size_t length, int line,
                      const char* createError, const char* writeError)
{
    if (!fileName || !*fileName)
    {
        Fail(line, createError);
    }
    CReplacementFile file(fileName);
    if (file.Create() != 0)
    {
        Fail(line, createError);
    }
    std::size_t written = 0;
    while (written < length)
    {
        const ssize_t step = ::write(file.GetDescriptor(), data + written, length - written);
        if (step < 0 && errno == EINTR)
        {
            continue;
        }
        if (step <= 0)
        {
            file.Discard();
            Fail(line, writeError);
        }
        written += static_cast<std::size_t>(step);
    }
    if (file.Commit() != 0)
    {
        Fail(line, writeError);
    }
}

void Debug(const std::string& text)
{
    if (CRefPtr<IDebugOutput> output = SystemGetDebugOutput())
    {
        output->RecordComment(kDebugArea, "%s", text.c_str());
    }
}

std::uint8_t CalibrationArea(std::int32_t depthRange, int line)
{
    if (depthRange != 0 && depthRange != 1)
    {
        Fail(line, "Invalid Depth Range!");
    }
    return CPersistentStoreController::kCalibrationArea[depthRange];
}

// The 16-bit little-endian words of the buffer summed with end-around carry; an odd last byte is
// left out.
std::uint32_t SumOfWords(const std::vector<std::uint8_t>& bytes)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        sum += static_cast<std::uint32_t>(bytes[i]) | static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (sum >= 0x10000)
        {
            sum = (sum & 0xFFFF) + 1;
        }
    }
    return sum;
}
} // namespace

CPersistentStoreController::CPersistentStoreController(std::uint32_t revision,
                                                       const CRefPtr<IDeviceCommandMonitor>& monitor)
    : m_monitor(monitor), m_revision(revision)
{
    m_lock = PartControllerSupport::CreateControllerLock("Error in method CPersistentStoreController()");
}

CPersistentStoreController::~CPersistentStoreController() = default;

IPersistentStore& CPersistentStoreController::Part() const
{
    ThrowIfNull(m_store.Get());
    return *m_store;
}

std::unique_ptr<std::uint8_t[]> CPersistentStoreController::ReadArea(std::uint8_t area, std::uint32_t length,
                                                                     std::uint32_t offset, const char* what)
{
    std::unique_ptr<std::uint8_t[]> data = Part().ReadEEPROM(area, &length, offset);
    if (!data)
    {
        Fail(__LINE__, what);
    }
    return data;
}

void CPersistentStoreController::BasicTest(TestReport&)
{
}

void CPersistentStoreController::ExpandedTest(std::int32_t, TestReport& report)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in method ExpandedTest()",
            [&]
            {
                const std::unique_ptr<std::uint8_t[]> kept = ReadArea(
                    kSelfTestArea, kSelfTestLength, kSelfTestOffset, "No data in the EEPROM's free space");
                std::uint8_t pattern[kSelfTestLength];
                for (std::uint32_t i = 0; i < kSelfTestLength; ++i)
                {
                    pattern[i] = static_cast<std::uint8_t>(i);
                }
                m_stale = true;
                std::unique_ptr<std::uint8_t[]> back;
                try
                {
                    Part().WriteEEPROM(kSelfTestArea, pattern, kSelfTestLength, kSelfTestOffset);
                    back = ReadArea(kSelfTestArea, kSelfTestLength, kSelfTestOffset,
                                    "No data in the EEPROM's free space");
                }
                catch (...)
                {
                    // The free space gets its bytes back before the failure goes on.
                    try
                    {
                        Part().WriteEEPROM(kSelfTestArea, kept.get(), kSelfTestLength, kSelfTestOffset);
                    }
                    catch (...)
                    {
                        DiscardCurrentError();
                    }
                    throw;
                }
                Part().WriteEEPROM(kSelfTestArea, kept.get(), kSelfTestLength, kSelfTestOffset);
                const bool passed = std::equal(pattern, pattern + kSelfTestLength, back.get());
                report.SetPassed(passed);
                report.SetResult(passed ? "EEPROM has passed extended test."
                                        : "EEPROM has failed extended test.");
                report.SetValue(passed ? 1.0f : 0.0f);
            });
}

void CPersistentStoreController::Initialize()
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in method Initialize()",
            [&]
            {
                m_store = nullptr;
                m_store = PartControllerSupport::AttachPart(PersistentStoreFactory::CreatePart(m_revision),
                                                            m_monitor);
            });
}

void CPersistentStoreController::Shutdown()
{
}

void CPersistentStoreController::SetCalibration(const CRefPtr<IScannerCalibration>& calibration)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in method SetCalibration()",
            [&]
            { PartControllerSupport::CheckCalibration(calibration, IScannerCalibration::kPersistentStore); });
}

std::unique_ptr<std::uint8_t[]> CPersistentStoreController::Read(const std::uint32_t& length,
                                                                 std::uint32_t offset, std::uint8_t area)
{
    CLocalLock lock(m_lock.get());
    return Guarded(kFile, __LINE__, "Error in method Read()",
                   [&] { return Part().ReadEEPROM(area, &length, offset); });
}

void CPersistentStoreController::Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t offset,
                                       std::uint8_t area)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in method Write()",
            [&]
            {
                m_stale = true;
                Part().WriteEEPROM(area, data, length, offset);
            });
}

std::uint32_t CPersistentStoreController::GetStorageSize()
{
    CLocalLock lock(m_lock.get());
    return Guarded(kFile, __LINE__, "Error in method GetStorageSize()",
                   [&]
                   {
                       Part();
                       return kStorageSize;
                   });
}

void CPersistentStoreController::RefreshSettings()
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in method RefreshSettings()",
            [&]
            {
                if (!m_stale)
                {
                    return;
                }
                const std::unique_ptr<std::uint8_t[]> area =
                    ReadArea(kSysInfoArea, kSysInfoAreaLength, 0, "No system information in the EEPROM");
                std::copy_n(area.get(), kSysInfoSize, m_sysInfo.begin());
                const std::uint8_t first = m_sysInfo[kSerialTextOffset];
                if (first < '0' || first > 'z')
                {
                    m_serialNumber.FromInt(static_cast<std::int32_t>(WordField(kSerialNumberOffset)));
                }
                else
                {
                    // The record's text need not end in a zero; the serial number holds what fits.
                    char text[CSerialNmbr::kMaxLength + 1] = {};
                    std::copy_n(m_sysInfo.begin() + kSerialTextOffset, CSerialNmbr::kMaxLength, text);
                    m_serialNumber.SetText(text);
                }
                m_stale = false;
            });
}

void CPersistentStoreController::StoreSettings()
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in method StoreSettings()", [&] { WriteSysInfoArea(m_sysInfo.data()); });
}

void CPersistentStoreController::WriteSysInfoArea(const std::uint8_t* record)
{
    // The bytes after the record are not ours: they go back as they are.
    const std::unique_ptr<std::uint8_t[]> area =
        ReadArea(kSysInfoArea, kSysInfoAreaLength, 0, "No system information in the EEPROM");
    std::copy_n(record, kSysInfoSize, area.get());
    m_stale = true;
    Part().WriteEEPROM(kSysInfoArea, area.get(), kSysInfoAreaLength, 0);
}

std::uint32_t CPersistentStoreController::WordField(std::size_t offset) const
{
    return LoadU32(m_sysInfo.data() + offset);
}

void CPersistentStoreController::SetWordField(std::size_t offset, std::uint32_t value)
{
    StoreU32(m_sysInfo.data() + offset, value);
}

void CPersistentStoreController::SetByteField(std::size_t offset, std::uint32_t value)
{
    m_sysInfo[offset] = ToBYTE(static_cast<double>(value), true);
}

void CPersistentStoreController::GetSerialNumber(CSerialNmbr& serialNumber)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in method GetSerialNumber()",
            [&]
            {
                RefreshSettings();
                serialNumber = m_serialNumber;
            });
}

std::int32_t CPersistentStoreController::GetSerialNumber()
{
    CLocalLock lock(m_lock.get());
    return Guarded(kFile, __LINE__, "Error in method GetSerialNumber()",
                   [&]
                   {
                       RefreshSettings();
                       return m_serialNumber.ToInt();
                   });
}

#define ORVELLE_RECORD_GETTER(Name, Type, Read)                                                              \
    Type CPersistentStoreController::Name()                                                                  \
    {                                                                                                        \
        CLocalLock lock(m_lock.get());                                                                       \
        return Guarded(kFile, __LINE__, "Error in method " #Name "()",                                       \
                       [&]                                                                                   \
                       {                                                                                     \
                           RefreshSettings();                                                                \
                           return static_cast<Type>(Read);                                                   \
                       });                                                                                   \
    }

ORVELLE_RECORD_GETTER(GetMinorRevision, std::uint8_t, m_sysInfo[kMinorRevisionOffset])
ORVELLE_RECORD_GETTER(GetMajorRevision, std::uint8_t, m_sysInfo[kMajorRevisionOffset])
ORVELLE_RECORD_GETTER(GetCalibStationID, std::uint8_t, m_sysInfo[kCalibStationOffset])
ORVELLE_RECORD_GETTER(GetVendorID, std::uint32_t, WordField(kVendorIdOffset))
ORVELLE_RECORD_GETTER(GetUSBDescriptor, std::uint8_t, m_sysInfo[kUsbDescriptorOffset])
ORVELLE_RECORD_GETTER(GetProductID, std::uint32_t, WordField(kProductIdOffset))
#undef ORVELLE_RECORD_GETTER

std::vector<std::uint8_t> CPersistentStoreController::GetAssemblyOptions()
{
    CLocalLock lock(m_lock.get());
    return Guarded(kFile, __LINE__, "Error in method GetAssemblyOptions()",
                   [&]
                   {
                       RefreshSettings();
                       const auto begin = m_sysInfo.begin() + kAssemblyOptionsOffset;
                       return std::vector<std::uint8_t>(begin, begin + kAssemblyOptionsLength);
                   });
}

#define ORVELLE_RECORD_SETTER(Name, Store, Offset)                                                           \
    void CPersistentStoreController::Name(std::uint32_t value)                                               \
    {                                                                                                        \
        CLocalLock lock(m_lock.get());                                                                       \
        Guarded(kFile, __LINE__, "Error in method " #Name "()", [&] { Store(Offset, value); });              \
    }

ORVELLE_RECORD_SETTER(SetMinorRevision, SetByteField, kMinorRevisionOffset)
ORVELLE_RECORD_SETTER(SetMajorRevision, SetByteField, kMajorRevisionOffset)
ORVELLE_RECORD_SETTER(SetCalibStationId, SetByteField, kCalibStationOffset)
ORVELLE_RECORD_SETTER(SetVendorID, SetWordField, kVendorIdOffset)
ORVELLE_RECORD_SETTER(SetUSBDescriptor, SetByteField, kUsbDescriptorOffset)
ORVELLE_RECORD_SETTER(SetProductID, SetWordField, kProductIdOffset)
#undef ORVELLE_RECORD_SETTER

void CPersistentStoreController::SetSerialNumber(const char* text)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in method SetSerialNumber()",
            [&]
            {
                ThrowIfNull(text);
                m_serialNumber.SetText(text);
                const char* held = m_serialNumber.GetText();
                const std::size_t length = std::strlen(held);
                // The number is read from the held text, so it never runs past what the object keeps.
                const char* digits = length > 5 ? held + length - 5 : held;
                std::int32_t number = 0;
                for (; *digits >= '0' && *digits <= '9'; ++digits)
                {
                    number = number * 10 + (*digits - '0');
                }
                SetWordField(kSerialNumberOffset, static_cast<std::uint32_t>(number));
                std::fill_n(m_sysInfo.begin() + kSerialTextOffset, kSerialTextLength, 0);
                std::copy_n(held, std::min(length, kSerialTextLength), m_sysInfo.begin() + kSerialTextOffset);
            });
}

void CPersistentStoreController::SetAssemblyOptions(const std::uint8_t* options)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in method SetAssemblyOptions()",
            [&]
            {
                if (!options)
                {
                    return;
                }
                std::copy_n(options, kAssemblyOptionsLength, m_sysInfo.begin() + kAssemblyOptionsOffset);
                StoreSettings();
            });
}

std::vector<std::uint8_t> CPersistentStoreController::GetCalibration(std::int32_t depthRange,
                                                                     std::uint32_t& length)
{
    CLocalLock lock(m_lock.get());
    return Guarded(kFile, __LINE__, "Error in GetCalibration()",
                   [&]
                   {
                       const std::uint8_t area = CalibrationArea(depthRange, __LINE__);
                       const std::unique_ptr<std::uint8_t[]> block =
                           ReadArea(area, kCalibrationBlockSize, 0, "No calibration data in the EEPROM");
                       const std::uint32_t stored = LoadU32(block.get());
                       // An area never written reads as all ones: its length promises more than a
                       // block holds.
                       if (stored > kMaxCalibrationData)
                       {
                           throw NewError<CError>(
                               nullptr, kFile, __LINE__,
                               "Calibration length %u is larger than a calibration block holds (%u)", stored,
                               kMaxCalibrationData);
                       }
                       length = stored;
                       const std::uint8_t* data = block.get() + kCalibrationHeaderSize;
                       return std::vector<std::uint8_t>(data, data + stored);
                   });
}

void CPersistentStoreController::StoreCalibration(const std::uint8_t* data, std::uint32_t length,
                                                  std::int32_t depthRange)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in Store Calibration from memory.",
            [&]
            {
                if (length > kMaxCalibrationData)
                {
                    Fail(__LINE__, "Calibration size is too big!");
                }
                if (length > 0)
                {
                    ThrowIfNull(data);
                }
                std::vector<std::uint8_t> block(kCalibrationBlockSize, 0);
                StoreU32(block.data(), length);
                std::copy_n(data, length, block.begin() + kCalibrationHeaderSize);
                const std::uint8_t area = CalibrationArea(depthRange, __LINE__);
                Part().WriteEEPROM(area, block.data(), kCalibrationBlockSize, 0);
            });
}

void CPersistentStoreController::StoreCalibration(const char* fileName, std::int32_t depthRange)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in StoreCalibration from file.",
            [&]
            {
                const SFileBytes file = ReadBoundedFile(fileName, kMaxCalibrationData);
                if (!file.opened)
                {
                    Fail(__LINE__, "Error opening calibration file.");
                }
                if (file.size > kMaxCalibrationData)
                {
                    Fail(__LINE__, "Calibration size is too big!");
                }
                if (!file.complete)
                {
                    Fail(__LINE__, "Error reading calibration file");
                }
                StoreCalibration(file.bytes.data(), static_cast<std::uint32_t>(file.bytes.size()),
                                 depthRange);
            });
}

void CPersistentStoreController::GetSysInfo(std::uint8_t* destination)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in method GetSysInfo()",
            [&]
            {
                const std::unique_ptr<std::uint8_t[]> area =
                    ReadArea(kSysInfoArea, kSysInfoAreaLength, 0, "No system information in the EEPROM");
                if (destination)
                {
                    std::copy_n(area.get(), kSysInfoSize, destination);
                    return;
                }
                std::copy_n(area.get(), kSysInfoSize, m_sysInfo.begin());
                m_stale = false;
            });
}

void CPersistentStoreController::SetSysInfo(const std::uint8_t* source)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in method SetSysInfo()",
            [&] { WriteSysInfoArea(source ? source : m_sysInfo.data()); });
}

void CPersistentStoreController::ReadSysInfo(const char* fileName, std::uint8_t* destination)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in ReadSysInfo from file.",
            [&]
            {
                const SFileBytes file = ReadBoundedFile(fileName, kSysInfoSize);
                if (!file.opened)
                {
                    Fail(__LINE__, "Error opening SystemInfo file.");
                }
                if (file.size != kSysInfoSize)
                {
                    Fail(__LINE__, "SystemInfo file wrong size");
                }
                if (!file.complete)
                {
                    Fail(__LINE__, "Error reading SystemInfo file");
                }
                std::copy(file.bytes.begin(), file.bytes.end(), destination ? destination : m_sysInfo.data());
            });
}

void CPersistentStoreController::WriteSysInfo(const char* fileName, const std::uint8_t* source)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in WriteSysInfo()",
            [&]
            {
                WriteReplacement(fileName, source ? source : m_sysInfo.data(), kSysInfoSize, __LINE__,
                                 "Error creating SystemInfo file.", "Error writing SystemInfo file.");
            });
}

void CPersistentStoreController::FetchMotorDescriptor(const char* fileName)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in FetchMotorDescriptor()",
            [&]
            {
                // Read first, so that a scanner without a descriptor leaves the file as it was.
                const std::unique_ptr<std::uint8_t[]> descriptor =
                    ReadArea(kMotorDescriptorArea, kMotorDescriptorSize, 0,
                             "Error reading MotorDescriptor from EEROM");
                WriteReplacement(fileName, descriptor.get(), kMotorDescriptorSize, __LINE__,
                                 "Error creating MotorDescriptor file.",
                                 "Error writing MotorDescriptor file.");
            });
}

bool CPersistentStoreController::StoreMotorDescriptor(const char* fileName)
{
    CLocalLock lock(m_lock.get());
    return Guarded(
        kFile, __LINE__, "Error in StoreMotorDescriptor from file.",
        [&]
        {
            SFileBytes file = ReadBoundedFile(fileName, kMotorDescriptorSize);
            if (!file.opened)
            {
                Fail(__LINE__, "Error opening MotorDescriptor file.");
            }
            if (file.size != kMotorDescriptorSize)
            {
                Fail(__LINE__, "MotorDescriptor file wrong size");
            }
            if (!file.complete)
            {
                Fail(__LINE__, "Error reading MotorDescriptor file");
            }
            const std::unique_ptr<std::uint8_t[]> stored = ReadArea(
                kMotorDescriptorArea, kMotorDescriptorSize, 0, "Error reading MotorDescriptor from EEROM");
            const std::uint32_t range = LoadU32(stored.get() + kMotorRangeOffset);
            const bool valid = (LoadU32(stored.get()) >> 16) == kMotorDescriptorMark &&
                               range >= kMinMotorRange && range <= kMaxMotorRange;
            if (valid)
            {
                const std::int64_t limit = range;
                for (std::size_t offset : kKeptMotorWordOffsets)
                {
                    const std::int64_t value = static_cast<std::int32_t>(LoadU32(stored.get() + offset));
                    if (-limit < value && value < limit)
                    {
                        std::copy_n(stored.get() + offset, 4, file.bytes.begin() + static_cast<long>(offset));
                    }
                }
            }
            if (std::equal(file.bytes.begin(), file.bytes.end(), stored.get()))
            {
                return false;
            }
            Part().WriteEEPROM(kMotorDescriptorArea, file.bytes.data(), kMotorDescriptorSize, 0);
            return true;
        });
}

std::int64_t CPersistentStoreController::FindMarker(const std::uint8_t* buffer, std::size_t size,
                                                    const char* marker, std::size_t markerLength)
{
    if (!buffer || !marker || markerLength == 0 || size < markerLength)
    {
        return -1;
    }
    const auto* pattern = reinterpret_cast<const std::uint8_t*>(marker);
    const std::uint8_t* found = std::search(buffer, buffer + size, pattern, pattern + markerLength);
    if (found == buffer + size)
    {
        return -1;
    }
    return static_cast<std::int64_t>(found - buffer + static_cast<std::ptrdiff_t>(markerLength));
}

std::uint32_t CPersistentStoreController::ParseCompilationTime(const char* text)
{
    if (!text)
    {
        return 0;
    }
    return ParseCompilationTime(std::string_view(text, ::strnlen(text, kBuildTimeLength)));
}

std::uint32_t CPersistentStoreController::ParseCompilationTime(std::string_view text)
{
    const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    const auto digit = [&](std::size_t i) -> std::uint32_t
    {
        const char c = at(i);
        return c >= '0' && c <= '9' ? static_cast<std::uint32_t>(c - '0') : 0;
    };
    std::uint32_t month = 0;
    switch (at(0))
    {
    case 'A':
        month = at(1) == 'p' ? 4 : 8;
        break;
    case 'D':
        month = 12;
        break;
    case 'F':
        month = 2;
        break;
    case 'J':
        month = at(1) == 'a' ? 1 : (at(2) == 'n' ? 6 : 7);
        break;
    case 'M':
        month = at(2) == 'r' ? 3 : 5;
        break;
    case 'N':
        month = 11;
        break;
    case 'O':
        month = 10;
        break;
    case 'S':
        month = 9;
        break;
    default:
        return 0;
    }
    return digit(9) * 1000000000u + digit(10) * 100000000u + month * 1000000u + digit(4) * 100000u +
           digit(5) * 10000u + digit(12) * 1000u + digit(13) * 100u + digit(15) * 10u + digit(16);
}

std::uint32_t CPersistentStoreController::CheckBootCode(const char* fileName, std::uint32_t currentVersion,
                                                        std::vector<std::uint8_t>& code)
{
    SFileBytes file = ReadBoundedFile(fileName, kMaxBootCodeSize);
    if (!file.opened)
    {
        return 0;
    }
    if (file.size > kMaxBootCodeSize || !file.complete)
    {
        Debug(FormatText("Error reading BootCode file '%s'.", fileName));
        return 0;
    }
    const std::int64_t sumEnd =
        FindMarker(file.bytes.data(), file.bytes.size(), kSumMarker, sizeof(kSumMarker) - 1);
    if (sumEnd < 0 || sumEnd % 2 != 0 || SumOfWords(file.bytes) != 0xFFFF)
    {
        Debug(FormatText("BootCode file is corrupt '%s'.", fileName));
        return 0;
    }
    const std::int64_t timeAt =
        FindMarker(file.bytes.data(), file.bytes.size(), kBuildTimeMarker, sizeof(kBuildTimeMarker));
    if (timeAt < 0)
    {
        return 0;
    }
    // The build time may be cut short by the end of the file.
    const std::size_t start = static_cast<std::size_t>(timeAt);
    const std::string_view buildTime(reinterpret_cast<const char*>(file.bytes.data()) + start,
                                     std::min(kBuildTimeLength, file.bytes.size() - start));
    const std::uint32_t version = ParseCompilationTime(buildTime);
    if (version < kOldestBootCodeVersion || currentVersion >= version)
    {
        return 0;
    }
    code = std::move(file.bytes);
    return version;
}

bool CPersistentStoreController::UpdateBootCode(const char* fileName, const CSerialNmbr& serialNumber,
                                                std::uint32_t currentVersion, bool silent)
{
    return Guarded(
        kFile, __LINE__, "Error in UpdateBootCode()",
        [&]
        {
            std::vector<std::uint8_t> code;
            std::uint32_t version = 0;
            {
                CLocalLock lock(m_lock.get());
                Part();
                version = CheckBootCode(fileName, currentVersion, code);
            }
            if (version == 0)
            {
                return false;
            }
            // The user is asked without the lock held, so the scanner's other users are not kept
            // waiting on an answer.
            if (!silent)
            {
                std::string serial = serialNumber.GetText();
                if (serial.empty() || serial.front() == '-')
                {
                    CSerialNmbr own;
                    GetSerialNumber(own);
                    serial = own.GetText();
                }
                if (!CScannerUserPrompt::AskYesNo(FormatText(
                        "New BootCode firmware is available\nfor Scanner #%s.\nThe update takes about 6 "
                        "seconds.\nOK to update?",
                        serial.c_str())))
                {
                    return false;
                }
            }
            {
                CLocalLock lock(m_lock.get());
                Debug(FormatText("Update scanner BootCode from version: %lu",
                                 static_cast<unsigned long>(currentVersion)));
                Debug(FormatText("Update scanner BootCode to   version: %lu",
                                 static_cast<unsigned long>(version)));
                Part().WriteEEPROM(kBootCodeArea, code.data(), static_cast<std::uint32_t>(code.size()), 0);
            }
            // The scanner takes the new boot code in its own time; nothing here needs the lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(kBootCodePauseMs));
            if (!silent)
            {
                CScannerUserPrompt::Inform("BootCode update is complete.\n");
            }
            return true;
        });
}

void CPersistentStoreController::StoreBootCode(const char* fileName)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in StoreBootCode()",
            [&]
            {
                const SFileBytes file = ReadBoundedFile(fileName, kMaxBootCodeSize);
                if (!file.opened)
                {
                    Fail(__LINE__, "Error opening boot file.");
                }
                if (file.size > kMaxBootCodeSize)
                {
                    Fail(__LINE__, "Firmware file too large!");
                }
                if (!file.complete)
                {
                    Fail(__LINE__, "Error reading boot file.");
                }
                const std::string serial = m_serialNumber.GetText();
                Part().WriteEEPROM(kBootCodeArea, file.bytes.data(),
                                   static_cast<std::uint32_t>(file.bytes.size()), 0);
                SetSerialNumber(serial.c_str());
            });
}
