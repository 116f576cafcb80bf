#include "dataprocessing/textureprocessing/LaserIntersectionData.h"

#include "dataprocessing/textureprocessing/FileBytes.h"
#include "shared/platform/FileDescriptor.h"
#include "shared/platform/NativePath.h"
#include "shared/platform/ReplacementFile.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/SystemHelpers.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* kFile = "LaserIntersectionData";

// The intersection-data file, little-endian: width, height and plane count, one presence byte per
// plane of type 1, one per plane of type 2, then for every plane index the type-1 plane and the
// type-2 plane that are present, each width × height int32 row after row. The file has no magic
// number and no revision: a reader knows it only by its sizes adding up.
constexpr std::size_t kWidthOffset = 0;
constexpr std::size_t kHeightOffset = 4;
constexpr std::size_t kPlaneCountOffset = 8;
constexpr std::size_t kHeaderSize = 12;
// Presence bytes of type 1 start at kHeaderSize, those of type 2 at kHeaderSize + plane count.
constexpr std::uint8_t kAbsent = 0;
constexpr std::uint8_t kPresent = 1;
constexpr std::uint64_t kValueSize = sizeof(std::int32_t);
static_assert(kPlaneCountOffset + 4 == kHeaderSize);

using FileBytes::GetUInt32;
using FileBytes::PutUInt32;
using FileBytes::SwapToFileOrder;
using FileBytes::WriteAll;

// Reads exactly size bytes; false at the end of the file, throws on a read error.
bool ReadExactly(int descriptor, void* data, std::size_t size, const std::string& path)
{
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t got = ::read(descriptor, bytes, size);
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            throw NewError<CLaserIntersectionDataError>(nullptr, kFile, __LINE__, "Couldn't read \"%s\": %s",
                                                        path.c_str(), std::strerror(errno));
        }
        if (got == 0)
        {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

const LaserPositionPlane* EntryOf(const std::optional<LaserPositionPlanes>& array, std::uint32_t index)
{
    if (!array || index >= array->size() || (*array)[index].empty())
    {
        return nullptr;
    }
    return &(*array)[index];
}

// What the header of a file promises, checked against what the file holds.
struct SFileLayout
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t planeCount = 0;
    std::uint64_t planeValues = 0;
};

// The sizes of a file must add up exactly: a shorter file is truncated (or its counts are too
// large), a longer one is not an intersection-data file of the size its header gives. expected is
// null when the header describes more bytes than 64 bits can count.
[[noreturn]] void RaiseSizeMismatch(const std::string& path, const SFileLayout& layout, std::uint64_t present,
                                    std::uint64_t fileSize, const std::uint64_t* expected)
{
    const std::string described = expected
                                      ? FormatText("%llu bytes", static_cast<unsigned long long>(*expected))
                                      : "more than 2^64 bytes";
    throw NewError<CLaserIntersectionDataError>(
        nullptr, kFile, __LINE__,
        "The intersection-data file \"%s\" is %s: it holds %llu bytes, but its header (%u x %u positions, "
        "%u planes per type, %llu planes present) describes %s.",
        path.c_str(), expected && *expected < fileSize ? "longer than its header says" : "truncated",
        static_cast<unsigned long long>(fileSize), layout.width, layout.height, layout.planeCount,
        static_cast<unsigned long long>(present), described.c_str());
}
} // namespace

CLaserIntersectionData::CLaserIntersectionData() : CRefIdentifiable(kClassId, kClassName)
{
}

CLaserIntersectionData::~CLaserIntersectionData()
{
    try
    {
        Clear();
    }
    catch (...)
    {
        DiscardCurrentError();
    }
}

std::int32_t CLaserIntersectionData::GetWidth()
{
    return static_cast<std::int32_t>(m_width);
}

std::int32_t CLaserIntersectionData::GetHeight()
{
    return static_cast<std::int32_t>(m_height);
}

std::uint32_t CLaserIntersectionData::GetPlaneCount() const
{
    return m_planeCount;
}

std::optional<LaserPositionPlanes>* CLaserIntersectionData::ArrayOf(std::int32_t type)
{
    return type == kType1 ? &m_type1 : type == kType2 ? &m_type2 : nullptr;
}

const std::optional<LaserPositionPlanes>* CLaserIntersectionData::ArrayOf(std::int32_t type) const
{
    return type == kType1 ? &m_type1 : type == kType2 ? &m_type2 : nullptr;
}

LaserPositionPlanes* CLaserIntersectionData::GetPlanes(std::int32_t type)
{
    std::optional<LaserPositionPlanes>* array = ArrayOf(type);
    return array && *array ? &**array : nullptr;
}

const LaserPositionPlanes* CLaserIntersectionData::GetPlanes(std::int32_t type) const
{
    const std::optional<LaserPositionPlanes>* array = ArrayOf(type);
    return array && *array ? &**array : nullptr;
}

std::int32_t* CLaserIntersectionData::GetPlane(std::uint32_t index, std::int32_t type)
{
    return const_cast<std::int32_t*>(std::as_const(*this).GetPlane(index, type));
}

const std::int32_t* CLaserIntersectionData::GetPlane(std::uint32_t index, std::int32_t type) const
{
    const std::optional<LaserPositionPlanes>* array = ArrayOf(type);
    if (!array || index >= m_planeCount)
    {
        return nullptr;
    }
    const LaserPositionPlane* plane = EntryOf(*array, index);
    return plane ? plane->data() : nullptr;
}

void CLaserIntersectionData::Clear()
{
    m_type1.reset();
    m_type2.reset();
    m_planeCount = 0;
    m_interpolated = false;
    m_halfResolution = true;
    m_panPositions.clear();
    if (CRefPtr<IDebugOutput> output = SystemGetDebugOutput())
    {
        output->RecordComment("CLaserIntersectionData::Clear", "@@@ Planes cleared out!\n");
    }
}

void CLaserIntersectionData::SetPlanes(std::optional<LaserPositionPlanes> planes, std::uint32_t count,
                                       std::int32_t type)
{
    if (std::optional<LaserPositionPlanes>* array = ArrayOf(type))
    {
        *array = std::move(planes);
    }
    m_planeCount = count;
}

std::optional<LaserPositionPlanes> CLaserIntersectionData::TakePlanes(std::int32_t type)
{
    std::optional<LaserPositionPlanes>* array = ArrayOf(type);
    if (!array)
    {
        return std::nullopt;
    }
    return std::exchange(*array, std::nullopt);
}

void CLaserIntersectionData::SetImageInfo(std::uint32_t width, std::uint32_t height, bool interpolated,
                                          bool halfResolution)
{
    m_width = width;
    m_height = height;
    m_interpolated = interpolated;
    m_halfResolution = halfResolution;
}

bool CLaserIntersectionData::IsHalfResolution() const
{
    return m_halfResolution;
}

bool CLaserIntersectionData::IsInterpolated() const
{
    return m_interpolated;
}

std::int32_t CLaserIntersectionData::GetPanMultiplier() const
{
    return m_panMultiplier;
}

void CLaserIntersectionData::SetPanMultiplier(std::int32_t multiplier)
{
    m_panMultiplier = multiplier;
}

void CLaserIntersectionData::SetPandriveThreshold(std::int32_t threshold)
{
    m_pandriveThreshold = threshold;
}

void CLaserIntersectionData::AddFramePositions(std::int32_t start, std::int32_t end)
{
    m_framePositions.emplace_back(start, end);
}

void CLaserIntersectionData::AddPanPosition(std::int32_t position)
{
    m_panPositions.insert(position);
}

void CLaserIntersectionData::ClearPanPositions()
{
    m_panPositions.clear();
    m_framePositions.clear();
}

const std::set<std::int32_t>& CLaserIntersectionData::GetPanPositions() const
{
    return m_panPositions;
}

const std::vector<LaserFramePosition>& CLaserIntersectionData::GetFramePositions() const
{
    return m_framePositions;
}

void CLaserIntersectionData::CheckPlaneSizes(const char* operation) const
{
    const std::uint64_t values = std::uint64_t{m_width} * m_height;
    for (const std::int32_t type : {kType1, kType2})
    {
        const std::optional<LaserPositionPlanes>& array = *ArrayOf(type);
        for (std::uint32_t i = 0; i < m_planeCount; ++i)
        {
            const LaserPositionPlane* plane = EntryOf(array, i);
            if (plane && plane->size() != values)
            {
                throw NewError<CLaserIntersectionDataError>(
                    nullptr, kFile, __LINE__,
                    "Plane %u of type %d holds %zu positions, not the %u x %u of the image, in %s.", i, type,
                    plane->size(), m_width, m_height, operation);
            }
        }
    }
}

bool CLaserIntersectionData::WriteToFile(const char* path)
{
    try
    {
        if (!path)
        {
            return false;
        }
        // The new file goes beside the old one and replaces it only once it is whole and on disk.
        // A stored name that differs in case from the file on disk replaces that file.
        CReplacementFile file(NativePath::ResolveCase(path));
        if (file.Create() != 0)
        {
            return false;
        }
        CheckPlaneSizes("WriteToFile()");
        const auto fail = [&](int result, const char* what)
        {
            file.Discard();
            throw NewError<CLaserIntersectionDataError>(nullptr, kFile, __LINE__,
                                                        "Couldn't write %s to \"%s\": %s", what,
                                                        file.GetTarget().c_str(), std::strerror(result));
        };

        std::vector<std::uint8_t> head(kHeaderSize + 2 * std::size_t{m_planeCount});
        PutUInt32(head.data() + kWidthOffset, m_width);
        PutUInt32(head.data() + kHeightOffset, m_height);
        PutUInt32(head.data() + kPlaneCountOffset, m_planeCount);
        for (std::uint32_t i = 0; i < m_planeCount; ++i)
        {
            head[kHeaderSize + i] = EntryOf(m_type1, i) ? kPresent : kAbsent;
            head[kHeaderSize + m_planeCount + i] = EntryOf(m_type2, i) ? kPresent : kAbsent;
        }
        if (const int result = WriteAll(file.GetDescriptor(), head.data(), head.size()))
        {
            fail(result, "the header");
        }

        LaserPositionPlane swapped;
        for (std::uint32_t i = 0; i < m_planeCount; ++i)
        {
            for (const std::int32_t type : {kType1, kType2})
            {
                const LaserPositionPlane* plane = EntryOf(*ArrayOf(type), i);
                if (!plane)
                {
                    continue;
                }
                const std::int32_t* values = plane->data();
                if constexpr (std::endian::native == std::endian::big)
                {
                    swapped = *plane;
                    SwapToFileOrder(swapped.data(), swapped.size());
                    values = swapped.data();
                }
                if (const int result = WriteAll(file.GetDescriptor(), values, plane->size() * kValueSize))
                {
                    fail(result, FormatText("plane %u of type %d", i, type).c_str());
                }
            }
        }
        if (const int result = file.Commit())
        {
            throw NewError<CLaserIntersectionDataError>(
                nullptr, kFile, __LINE__, "Couldn't put the written file in place of \"%s\": %s",
                file.GetTarget().c_str(), std::strerror(result));
        }
        return true;
    }
    catch (...)
    {
        throw WrapCurrentError<CLaserIntersectionDataError>(kFile, __LINE__, "Error writing data to file");
    }
}

bool CLaserIntersectionData::ReadFromFile(const char* path)
{
    try
    {
        if (!path)
        {
            return false;
        }
        const std::string native = NativePath::ResolveCase(path);
        // Not blocking, so that a named pipe in place of the file is refused instead of waited on.
        CFileDescriptor file(::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (file.Get() < 0)
        {
            return false;
        }
        Clear();
        try
        {
            struct stat info = {};
            if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
            {
                throw NewError<CLaserIntersectionDataError>(
                    nullptr, kFile, __LINE__,
                    "\"%s\" is not a regular file; an intersection-data file is expected.", native.c_str());
            }
            // Every count of the header is checked against the file's size before anything is
            // allocated for it, so a damaged or hostile file costs no more memory than its own size.
            const std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
            std::uint8_t header[kHeaderSize];
            if (!ReadExactly(file.Get(), header, sizeof header, native))
            {
                throw NewError<CLaserIntersectionDataError>(
                    nullptr, kFile, __LINE__,
                    "The intersection-data file \"%s\" holds %llu bytes, fewer than the %zu of its header "
                    "(width, height, plane count).",
                    native.c_str(), static_cast<unsigned long long>(fileSize), kHeaderSize);
            }
            SFileLayout layout;
            layout.width = GetUInt32(header + kWidthOffset);
            layout.height = GetUInt32(header + kHeightOffset);
            layout.planeCount = GetUInt32(header + kPlaneCountOffset);
            m_width = layout.width;
            m_height = layout.height;
            if (layout.width == 0 || layout.height == 0 || layout.planeCount == 0)
            {
                Clear();
                return false;
            }

            const std::uint64_t presenceSize = 2 * std::uint64_t{layout.planeCount};
            if (fileSize < kHeaderSize + presenceSize)
            {
                throw NewError<CLaserIntersectionDataError>(
                    nullptr, kFile, __LINE__,
                    "The intersection-data file \"%s\" holds %llu bytes; the presence bytes of its %u planes "
                    "alone need %llu after the header.",
                    native.c_str(), static_cast<unsigned long long>(fileSize), layout.planeCount,
                    static_cast<unsigned long long>(presenceSize));
            }
            std::vector<std::uint8_t> presence(presenceSize);
            if (!ReadExactly(file.Get(), presence.data(), presence.size(), native))
            {
                throw NewError<CLaserIntersectionDataError>(
                    nullptr, kFile, __LINE__,
                    "The intersection-data file \"%s\" ended while it "
                    "was read (it is being changed).",
                    native.c_str());
            }
            std::uint64_t present = 0;
            for (std::size_t i = 0; i < presence.size(); ++i)
            {
                if (presence[i] != kAbsent && presence[i] != kPresent)
                {
                    const bool firstType = i < layout.planeCount;
                    throw NewError<CLaserIntersectionDataError>(
                        nullptr, kFile, __LINE__,
                        "The presence byte of plane %zu of type %d in \"%s\" is %u; only 0 (absent) and 1 "
                        "(present) are allowed.",
                        firstType ? i : i - layout.planeCount, firstType ? kType1 : kType2, native.c_str(),
                        unsigned{presence[i]});
                }
                present += presence[i];
            }

            if (layout.width > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
                layout.height > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
            {
                throw NewError<CLaserIntersectionDataError>(
                    nullptr, kFile, __LINE__,
                    "The image size %u x %u in \"%s\" is beyond any camera image (at most %d per side).",
                    layout.width, layout.height, native.c_str(), std::numeric_limits<std::int32_t>::max());
            }
            layout.planeValues = std::uint64_t{layout.width} * layout.height;
            std::uint64_t planeBytes = 0;
            std::uint64_t dataBytes = 0;
            std::uint64_t expected = 0;
            if (__builtin_mul_overflow(layout.planeValues, kValueSize, &planeBytes) ||
                __builtin_mul_overflow(planeBytes, present, &dataBytes) ||
                __builtin_add_overflow(kHeaderSize + presenceSize, dataBytes, &expected))
            {
                RaiseSizeMismatch(native, layout, present, fileSize, nullptr);
            }
            if (expected != fileSize)
            {
                RaiseSizeMismatch(native, layout, present, fileSize, &expected);
            }

            std::optional<LaserPositionPlanes> type1(std::in_place, layout.planeCount);
            std::optional<LaserPositionPlanes> type2(std::in_place, layout.planeCount);
            for (std::uint32_t i = 0; i < layout.planeCount; ++i)
            {
                const std::pair<LaserPositionPlanes*, std::uint8_t> entries[] = {
                    {&*type1, presence[i]}, {&*type2, presence[layout.planeCount + i]}};
                for (const auto& [array, flag] : entries)
                {
                    if (flag != kPresent)
                    {
                        continue;
                    }
                    LaserPositionPlane& plane = (*array)[i];
                    plane.resize(layout.planeValues);
                    if (!ReadExactly(file.Get(), plane.data(), planeBytes, native))
                    {
                        throw NewError<CLaserIntersectionDataError>(
                            nullptr, kFile, __LINE__,
                            "The intersection-data file \"%s\" ended in plane %u while it was read (it is "
                            "being changed).",
                            native.c_str(), i);
                    }
                    SwapToFileOrder(plane.data(), plane.size());
                }
            }
            m_type1 = std::move(type1);
            m_type2 = std::move(type2);
            m_planeCount = layout.planeCount;
            return true;
        }
        catch (...)
        {
            // A file that is refused leaves no part of itself behind.
            m_type1.reset();
            m_type2.reset();
            m_planeCount = 0;
            m_width = 0;
            m_height = 0;
            throw;
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CLaserIntersectionDataError>(kFile, __LINE__, "Error reading data from file");
    }
}
