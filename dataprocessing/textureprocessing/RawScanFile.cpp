#include "dataprocessing/textureprocessing/RawScanFile.h"

#include "dataprocessing/textureprocessing/FileBytes.h"
#include "dataprocessing/textureprocessing/LaserScanData.h"
#include "shared/platform/FileDescriptor.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* kFile = "RawScanFile";

// Header offsets.
constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kUMinOffset = 4;
constexpr std::size_t kUMaxOffset = 8;
constexpr std::size_t kVMinOffset = 12;
constexpr std::size_t kVMaxOffset = 16;
constexpr std::size_t kScaleOffset = 20;
constexpr std::size_t kVersionOffset = 24;
constexpr std::size_t kTurntableOffset = 28; // four float32
constexpr std::size_t kSerialOffset = 44;
constexpr std::size_t kDepthOffset = 48;
static_assert(kDepthOffset + 8 == CRawScanFile::kHeaderSize);

// Width, height and plane count follow the header.
constexpr std::size_t kSizeFieldsSize = 12;
constexpr std::uint64_t kValueSize = sizeof(std::int32_t);

// Trailer offsets from its start E, up to the laser flags.
constexpr std::size_t kFullResolutionOffset = 0;
constexpr std::size_t kTrailerSerialOffset = 1;
constexpr std::size_t kLaserCountOffset = 5;
constexpr std::size_t kFlagsOffset = 9;
// Offsets of the rest of the trailer from the end of the flags (E + 9 + L).
constexpr std::size_t kPanMultiplierOffset = 0;
constexpr std::size_t kTrailerDepthOffset = 4;
constexpr std::size_t kImagingModeOffset = 12;
constexpr std::size_t kSerialTextOffset = 16;
constexpr std::size_t kImagerInfoOffset = 31;
constexpr std::size_t kOption1Offset = 35;
constexpr std::size_t kOption2Offset = 36;
constexpr std::size_t kTailSize = 37;
static_assert(kSerialTextOffset + CRawScanFile::kSerialTextSize == kImagerInfoOffset);
static_assert(kOption2Offset + 1 == kTailSize);

using FileBytes::GetUInt32;
using FileBytes::GetUInt64;
using FileBytes::PutUInt32;
using FileBytes::PutUInt64;
using FileBytes::SwapToFileOrder;
using FileBytes::WriteAll;

void PutInt32(std::uint8_t* at, std::int32_t value)
{
    PutUInt32(at, static_cast<std::uint32_t>(value));
}
void PutFloat(std::uint8_t* at, float value)
{
    PutUInt32(at, std::bit_cast<std::uint32_t>(value));
}
void PutDouble(std::uint8_t* at, double value)
{
    PutUInt64(at, std::bit_cast<std::uint64_t>(value));
}
std::int32_t GetInt32(const std::uint8_t* at)
{
    return static_cast<std::int32_t>(GetUInt32(at));
}
float GetFloat(const std::uint8_t* at)
{
    return std::bit_cast<float>(GetUInt32(at));
}
double GetDouble(const std::uint8_t* at)
{
    return std::bit_cast<double>(GetUInt64(at));
}

// An open raw scan file read front to back; knows how many bytes are left, so that nothing is
// read, or allocated, beyond what the file holds.
class CFileCursor
{
public:
    CFileCursor(int descriptor, std::uint64_t size, const std::string& path, const char* edge)
        : m_descriptor(descriptor), m_remaining(size), m_path(path), m_edge(edge)
    {
    }

    std::uint64_t Remaining() const { return m_remaining; }

    // False, reading nothing, when fewer than size bytes are left.
    bool Take(void* data, std::uint64_t size)
    {
        if (size > m_remaining)
        {
            return false;
        }
        auto* bytes = static_cast<std::uint8_t*>(data);
        std::uint64_t left = size;
        while (left > 0)
        {
            const ssize_t got = ::read(m_descriptor, bytes,
                                       static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 30)));
            if (got < 0 && errno == EINTR)
            {
                continue;
            }
            if (got <= 0)
            {
                // The file shrank under the reader, or the disk failed.
                throw NewError<CLaserScanDataError>(
                    nullptr, kFile, __LINE__, "Unable to read from %s Edge file %s: %s", m_edge,
                    m_path.c_str(), got < 0 ? std::strerror(errno) : "it ended early");
            }
            bytes += got;
            left -= static_cast<std::uint64_t>(got);
        }
        m_remaining -= size;
        return true;
    }

    template <class T, std::size_t N, class Decode> std::optional<T> TakeField(Decode decode)
    {
        std::uint8_t raw[N];
        if (!Take(raw, N))
        {
            return std::nullopt;
        }
        return decode(raw);
    }

private:
    int m_descriptor;
    std::uint64_t m_remaining;
    const std::string& m_path;
    const char* m_edge;
};

// Opens a file for reading; -1 with errno set when it cannot be opened, and with ENOENT when the
// path is not a regular file either (a folder or a pipe holds no raw scan).
int OpenRegularFile(const std::string& path, std::uint64_t& size)
{
    // Not blocking, so that a named pipe in place of the file is refused instead of waited on.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
    {
        return -1;
    }
    struct stat info = {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(descriptor);
        errno = ENOENT;
        return -1;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return descriptor;
}

CRawScanFile::SHeader DecodeHeader(const std::uint8_t* raw)
{
    CRawScanFile::SHeader header;
    header.magic = GetUInt32(raw + kMagicOffset);
    header.uMin = GetInt32(raw + kUMinOffset);
    header.uMax = GetInt32(raw + kUMaxOffset);
    header.vMin = GetInt32(raw + kVMinOffset);
    header.vMax = GetInt32(raw + kVMaxOffset);
    header.scale = GetInt32(raw + kScaleOffset);
    header.version = GetUInt32(raw + kVersionOffset);
    for (std::size_t i = 0; i < header.turntable.size(); ++i)
    {
        header.turntable[i] = GetFloat(raw + kTurntableOffset + 4 * i);
    }
    header.serialValue = GetInt32(raw + kSerialOffset);
    header.depth = GetDouble(raw + kDepthOffset);
    return header;
}

void EncodeHeader(const CRawScanFile::SHeader& header, std::uint8_t* raw)
{
    PutUInt32(raw + kMagicOffset, header.magic);
    PutInt32(raw + kUMinOffset, header.uMin);
    PutInt32(raw + kUMaxOffset, header.uMax);
    PutInt32(raw + kVMinOffset, header.vMin);
    PutInt32(raw + kVMaxOffset, header.vMax);
    PutInt32(raw + kScaleOffset, header.scale);
    PutUInt32(raw + kVersionOffset, header.version);
    for (std::size_t i = 0; i < header.turntable.size(); ++i)
    {
        PutFloat(raw + kTurntableOffset + 4 * i, header.turntable[i]);
    }
    PutInt32(raw + kSerialOffset, header.serialValue);
    PutDouble(raw + kDepthOffset, header.depth);
}

// Reads up to the whole header into a zeroed block; the bytes read.
std::uint64_t TakeHeader(CFileCursor& cursor, std::uint8_t (&raw)[CRawScanFile::kHeaderSize])
{
    std::memset(raw, 0, sizeof raw);
    const std::uint64_t size = std::min<std::uint64_t>(cursor.Remaining(), sizeof raw);
    cursor.Take(raw, size);
    return size;
}
} // namespace

CRawScanFile::EReadResult CRawScanFile::Read(const std::string& path)
{
    std::uint64_t fileSize = 0;
    CFileDescriptor file(OpenRegularFile(path, fileSize));
    if (file.Get() < 0)
    {
        if (errno == ENOENT)
        {
            return EReadResult::Missing;
        }
        throw NewError<CLaserScanDataError>(nullptr, kFile, __LINE__,
                                            "Unable to read from %s Edge file %s: %s", m_edge, path.c_str(),
                                            std::strerror(errno));
    }
    CFileCursor cursor(file.Get(), fileSize, path, m_edge);

    std::uint8_t rawHeader[kHeaderSize];
    const std::uint64_t headerBytes = TakeHeader(cursor, rawHeader);
    m_header = DecodeHeader(rawHeader);
    if (m_header.magic != kMagic)
    {
        return EReadResult::BadMagic;
    }
    std::uint8_t sizes[kSizeFieldsSize];
    if (headerBytes < kHeaderSize || !cursor.Take(sizes, sizeof sizes))
    {
        throw NewError<CLaserScanDataError>(nullptr, kFile, __LINE__,
                                            "Unable to read header from %s Edge file %s: it holds %llu "
                                            "bytes, fewer than the %zu of its header and "
                                            "size.",
                                            m_edge, path.c_str(), static_cast<unsigned long long>(fileSize),
                                            kHeaderSize + kSizeFieldsSize);
    }
    m_width = GetUInt32(sizes);
    m_height = GetUInt32(sizes + 4);
    m_planeCount = GetUInt32(sizes + 8);
    const std::uint64_t planeValues = std::uint64_t{m_width} * m_height;
    if (m_width > INT32_MAX || m_height > INT32_MAX || (planeValues == 0 && m_planeCount != 0))
    {
        throw NewError<CLaserScanDataError>(
            nullptr, kFile, __LINE__,
            "Unable to read header from %s Edge file %s: %u planes of %u x %u "
            "positions cannot be.",
            m_edge, path.c_str(), m_planeCount, m_width, m_height);
    }
    // Checked before anything is allocated, so that a damaged or hostile file costs no more memory
    // than its own size. W × H fits 64 bits (both are below 2^31); the product with N is compared by
    // division so that it cannot overflow.
    const std::uint64_t left = cursor.Remaining();
    if (m_planeCount != 0 &&
        (planeValues > left / kValueSize || m_planeCount > left / (planeValues * kValueSize)))
    {
        throw NewError<CLaserScanDataError>(nullptr, kFile, __LINE__,
                                            "Unable to read from %s Edge file %s: its %u planes of %u x %u "
                                            "positions need more than the %llu bytes "
                                            "left in the file.",
                                            m_edge, path.c_str(), m_planeCount, m_width, m_height,
                                            static_cast<unsigned long long>(cursor.Remaining()));
    }
    m_planes.assign(m_planeCount, LaserPositionPlane());
    for (LaserPositionPlane& plane : m_planes)
    {
        plane.resize(static_cast<std::size_t>(planeValues));
        cursor.Take(plane.data(), planeValues * kValueSize);
        SwapToFileOrder(plane.data(), plane.size());
    }

    m_trailer = STrailer();
    m_trailer.fullResolution =
        cursor.TakeField<std::uint8_t, 1>([](const std::uint8_t* raw) { return raw[0]; });
    m_trailer.serialValue = cursor.TakeField<std::int32_t, 4>(GetInt32);
    const std::optional<std::uint32_t> laserCount = cursor.TakeField<std::uint32_t, 4>(GetUInt32);
    m_trailer.laserCount = laserCount.value_or(0);
    // The flags the file holds of those it announces: a short block is told by FlagsComplete.
    std::vector<std::uint8_t> flags(
        static_cast<std::size_t>(std::min<std::uint64_t>(m_trailer.laserCount, cursor.Remaining())));
    cursor.Take(flags.data(), flags.size());
    for (const std::uint8_t flag : flags)
    {
        m_trailer.activeLasers.push_back(flag != 0);
    }
    if (!m_trailer.FlagsComplete())
    {
        return EReadResult::Read;
    }
    m_trailer.panMultiplier = cursor.TakeField<std::int32_t, 4>(GetInt32);
    m_trailer.depth = cursor.TakeField<double, 8>(GetDouble);
    m_trailer.imagingMode = cursor.TakeField<std::int32_t, 4>(GetInt32);
    m_trailer.serialText = cursor.TakeField<std::string, kSerialTextSize>(
        [](const std::uint8_t* raw)
        {
            const char* text = reinterpret_cast<const char*>(raw);
            return std::string(text, strnlen(text, kSerialTextSize));
        });
    m_trailer.imagerInfo = cursor.TakeField<std::int32_t, 4>(GetInt32);
    m_trailer.option1 = cursor.TakeField<std::uint8_t, 1>([](const std::uint8_t* raw) { return raw[0]; });
    m_trailer.option2 = cursor.TakeField<std::uint8_t, 1>([](const std::uint8_t* raw) { return raw[0]; });
    // Bytes after the trailer are left alone: later versions may add fields.
    return EReadResult::Read;
}

bool CRawScanFile::ReadHeader(const std::string& path, SHeader& header)
{
    std::uint64_t fileSize = 0;
    CFileDescriptor file(OpenRegularFile(path, fileSize));
    if (file.Get() < 0)
    {
        return false;
    }
    CFileCursor cursor(file.Get(), fileSize, path, "Rising");
    std::uint8_t raw[kHeaderSize];
    TakeHeader(cursor, raw);
    header = DecodeHeader(raw);
    return true;
}

void CRawScanFile::Write(int descriptor, const std::string& path, const LaserPositionPlanes& planes) const
{
    std::uint8_t rawHeader[kHeaderSize];
    EncodeHeader(m_header, rawHeader);
    if (const int result = WriteAll(descriptor, rawHeader, sizeof rawHeader))
    {
        throw NewError<CLaserScanDataError>(nullptr, kFile, __LINE__,
                                            "Unable to write the file header to the %s Edge file. (%s: %s)",
                                            m_edge, path.c_str(), std::strerror(result));
    }
    const auto fail = [&](const std::string& reason)
    {
        throw NewError<CLaserScanDataError>(nullptr, kFile, __LINE__,
                                            "Unable to write to the %s Edge file %s: %s", m_edge,
                                            path.c_str(), reason.c_str());
    };
    std::uint8_t sizes[kSizeFieldsSize];
    PutUInt32(sizes, m_width);
    PutUInt32(sizes + 4, m_height);
    PutUInt32(sizes + 8, m_planeCount);
    if (const int result = WriteAll(descriptor, sizes, sizeof sizes))
    {
        fail(std::strerror(result));
    }
    const std::size_t planeValues = std::size_t{m_width} * m_height;
    LaserPositionPlane swapped;
    for (std::uint32_t i = 0; i < m_planeCount; ++i)
    {
        if (i >= planes.size() || planes[i].size() != planeValues)
        {
            fail(FormatText("plane %u holds %zu positions, not %u x %u", i,
                            i < planes.size() ? planes[i].size() : 0, m_width, m_height));
        }
        const std::int32_t* values = planes[i].data();
        if constexpr (std::endian::native == std::endian::big)
        {
            swapped = planes[i];
            SwapToFileOrder(swapped.data(), swapped.size());
            values = swapped.data();
        }
        if (const int result = WriteAll(descriptor, values, planeValues * kValueSize))
        {
            fail(FormatText("plane %u: %s", i, std::strerror(result)));
        }
    }

    const std::uint32_t laserCount = static_cast<std::uint32_t>(m_trailer.activeLasers.size());
    std::vector<std::uint8_t> trailer(kFlagsOffset + laserCount + kTailSize, 0);
    trailer[kFullResolutionOffset] = m_trailer.fullResolution.value_or(1);
    PutInt32(trailer.data() + kTrailerSerialOffset, m_trailer.serialValue.value_or(-1));
    PutUInt32(trailer.data() + kLaserCountOffset, laserCount);
    for (std::uint32_t i = 0; i < laserCount; ++i)
    {
        trailer[kFlagsOffset + i] = m_trailer.activeLasers[i] ? 1 : 0;
    }
    std::uint8_t* tail = trailer.data() + kFlagsOffset + laserCount;
    PutInt32(tail + kPanMultiplierOffset, m_trailer.panMultiplier.value_or(1));
    PutDouble(tail + kTrailerDepthOffset, m_trailer.depth.value_or(6.0));
    PutInt32(tail + kImagingModeOffset, m_trailer.imagingMode.value_or(1));
    const std::string& text = m_trailer.serialText ? *m_trailer.serialText : std::string();
    std::memcpy(tail + kSerialTextOffset, text.data(), std::min(text.size(), kSerialTextSize - 1));
    PutInt32(tail + kImagerInfoOffset, m_trailer.imagerInfo.value_or(0));
    tail[kOption1Offset] = m_trailer.option1.value_or(1);
    tail[kOption2Offset] = m_trailer.option2.value_or(1);
    if (const int result = WriteAll(descriptor, trailer.data(), trailer.size()))
    {
        fail(FormatText("the trailer: %s", std::strerror(result)));
    }
}
