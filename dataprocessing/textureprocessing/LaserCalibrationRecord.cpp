#include "dataprocessing/textureprocessing/LaserCalibrationRecord.h"

#include "dataprocessing/textureprocessing/ILaserLayout.h"
#include "dataprocessing/textureprocessing/ILaserPlane.h"
#include "dataprocessing/textureprocessing/LaserCalibration.h"
#include "shared/imaging/IImage.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr const char* kFile = "LaserCalibrationRecord";
constexpr std::int32_t kEntries = CLaserCalibration::kModeEntries;
constexpr std::int32_t kSlots = CLaserCalibrationRecord::kFilterSlots;
constexpr std::int32_t kSerialOffset = 21;
constexpr std::int32_t kSerialBytes = 15;
constexpr std::int32_t kImagerNearOffset = 88;
constexpr std::int32_t kImagerFarOffset = 92;
// Where the laser entries begin.
constexpr std::int32_t kRevision7Lasers = 368;
constexpr std::int32_t kRevision6Lasers = 196;
constexpr std::int32_t kRevision7Reserved = 315;
constexpr std::int32_t kRevision6Reserved = 68;
constexpr std::int32_t kRevision5Reserved = 300;
constexpr std::int32_t kRevision5Gap = 3;
constexpr float kSmallest = 1.1920929e-6F;
// A camera image larger than this is not a camera this system drives: its maps would not fit in
// memory, so a record that claims it is refused before anything is allocated for it.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 24;
constexpr std::int32_t kMaxSide = 16384;

struct SLaserEntry
{
    ILaserCalibration::CMatrix matrix = {};
    // First plane direction, second plane direction, plane point.
    std::array<double, 9> plane = {};
};

struct SFilterSlot
{
    std::int32_t id = 0;
    float gain = 0.0F;
    float param2 = 0.0F;
    float param3 = 0.0F;
    float exposure = 0.0F;
};

// Everything any revision stores, under the calibration's own field names.
struct SRecord
{
    std::array<std::uint8_t, CLaserCalibration::kHeaderSize> header = {};
    std::int32_t serialNumber = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t laserCount = 0;
    std::int32_t defaultLaser = 0;
    double depth = 0.0;
    double precision = 0.0;
    std::int32_t maxDPI = 0;
    std::int32_t depthRange = 0;
    double minDepth = 0.0;
    double maxDepth = 0.0;
    std::int32_t rangeCode = 0;
    ILaserCalibration::CMatrix world = {};
    std::vector<SLaserEntry> lasers;
    std::array<double, 3> reference = {};
    double scaling = 0.0;
    std::array<double, 2> focal = {};
    std::array<double, 2> principal = {};
    std::array<double, CLaserCalibration::kDistortionCount> distortion = {};
    double skew = 0.0;
    std::array<float, 3> gains = {};
    float exposure = 0.0F;
    float exposure3DScale = 0.0F;
    std::array<float, kEntries> modeValues = {};
    std::array<std::uint8_t, kEntries> modeFlags = {};
    std::array<std::int32_t, kEntries> modeStamps = {};
    std::array<std::int32_t, kEntries> modeCounts = {};
    std::uint8_t flagsMarker = 0;
    std::uint8_t entries3And5Marker = 0;
    std::int32_t imagerCode = 0;
    std::int32_t filterCount = 0;
    std::array<SFilterSlot, kSlots> slots = {};
    std::array<std::uint8_t, kSerialBytes> baseSerial = {};
    std::uint8_t tailFlag = 0;
    std::int32_t tailValue = 0;
};

// Reads fields in order, little-endian, and refuses a record that ends early.
class CRecordInput
{
public:
    static constexpr bool kReading = true;

    explicit CRecordInput(std::istream& stream) : m_stream(stream), m_available(BytesLeft(stream)) {}

    std::int64_t GetConsumed() const { return m_consumed; }

    void Bytes(std::uint8_t* bytes, std::int64_t count, const char* what)
    {
        if (count <= 0)
        {
            return;
        }
        m_stream.read(reinterpret_cast<char*>(bytes), count);
        const std::int64_t got = m_stream.gcount();
        m_consumed += got;
        if (got != count)
        {
            throw NewError(nullptr, kFile, __LINE__,
                           "The calibration record ends after %lld bytes, in the middle of its %s.",
                           static_cast<long long>(m_consumed), what);
        }
    }
    void Skip(std::int64_t count, const char* what)
    {
        std::array<std::uint8_t, 256> sink;
        while (count > 0)
        {
            const std::int64_t part = std::min<std::int64_t>(count, sink.size());
            Bytes(sink.data(), part, what);
            count -= part;
        }
    }
    template <class T> void Number(T& value, const char* what)
    {
        std::array<std::uint8_t, sizeof(T)> bytes;
        Bytes(bytes.data(), bytes.size(), what);
        using U = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                                     std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint8_t>>;
        U raw = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
        {
            raw = static_cast<U>(raw | (static_cast<U>(bytes[i]) << (8 * i)));
        }
        value = std::bit_cast<T>(raw);
    }
    // The entries' count comes from the record: it is checked against the bytes the stream still
    // holds, and entries are only kept as they are read.
    // tail: the bytes the record holds after its laser entries.
    template <class F>
    void Lasers(std::vector<SLaserEntry>& lasers, std::int32_t count, std::int64_t tail, F&& entry)
    {
        const std::int64_t left = m_available < 0 ? -1 : m_available - m_consumed;
        if (count < 0 ||
            (left >= 0 && std::int64_t{count} * CLaserCalibrationRecord::kLaserEntrySize > left - tail))
        {
            throw NewError(nullptr, kFile, __LINE__,
                           "The calibration record claims %d lasers, but only %lld bytes follow.", count,
                           static_cast<long long>(left));
        }
        lasers.clear();
        for (std::int32_t i = 0; i < count; ++i)
        {
            SLaserEntry read;
            entry(read);
            lasers.push_back(read);
        }
    }

private:
    // The bytes from the stream's position to its end; -1 when the stream cannot tell.
    static std::int64_t BytesLeft(std::istream& stream)
    {
        const std::istream::pos_type here = stream.tellg();
        if (here == std::istream::pos_type(-1))
        {
            stream.clear(stream.rdstate() & ~std::ios::failbit);
            return -1;
        }
        stream.seekg(0, std::ios::end);
        const std::istream::pos_type end = stream.tellg();
        stream.seekg(here);
        if (end == std::istream::pos_type(-1) || !stream)
        {
            stream.clear();
            stream.seekg(here);
            return -1;
        }
        return static_cast<std::int64_t>(end - here);
    }

    std::istream& m_stream;
    std::int64_t m_available;
    std::int64_t m_consumed = 0;
};

// Writes fields in order, little-endian.
class CRecordOutput
{
public:
    static constexpr bool kReading = false;

    explicit CRecordOutput(std::ostream& stream) : m_stream(stream) {}

    std::int64_t GetWritten() const { return m_written; }

    void Bytes(const std::uint8_t* bytes, std::int64_t count, const char* /*what*/)
    {
        m_stream.write(reinterpret_cast<const char*>(bytes), count);
        m_written += count;
    }
    void Skip(std::int64_t count, const char* what)
    {
        const std::array<std::uint8_t, 256> zeros = {};
        while (count > 0)
        {
            const std::int64_t part = std::min<std::int64_t>(count, zeros.size());
            Bytes(zeros.data(), part, what);
            count -= part;
        }
    }
    template <class T> void Number(const T& value, const char* what)
    {
        using U = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                                     std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint8_t>>;
        const U raw = std::bit_cast<U>(value);
        std::array<std::uint8_t, sizeof(T)> bytes;
        for (std::size_t i = 0; i < sizeof(T); ++i)
        {
            bytes[i] = static_cast<std::uint8_t>(raw >> (8 * i));
        }
        Bytes(bytes.data(), bytes.size(), what);
    }
    template <class F>
    void Lasers(std::vector<SLaserEntry>& lasers, std::int32_t /*count*/, std::int64_t /*tail*/, F&& entry)
    {
        for (SLaserEntry& laser : lasers)
        {
            entry(laser);
        }
    }

private:
    std::ostream& m_stream;
    std::int64_t m_written = 0;
};

template <class IO, class T, std::size_t N> void Numbers(IO& io, std::array<T, N>& values, const char* what)
{
    for (T& value : values)
    {
        io.Number(value, what);
    }
}

// Mode-table entries in the order a revision stores them.
template <class IO, class T, std::size_t N>
void Entries(IO& io, std::array<T, kEntries>& table, const std::array<int, N>& order, const char* what)
{
    for (int k : order)
    {
        io.Number(table[static_cast<std::size_t>(k)], what);
    }
}

// Image size, lasers and depth bounds up to the laser entries: the same fields in all revisions.
// tail: the bytes of the record after its laser entries.
template <class IO> void Geometry(IO& io, SRecord& r, std::int64_t tail)
{
    io.Number(r.height, "image height");
    io.Number(r.width, "image width");
    io.Number(r.laserCount, "laser count");
    if constexpr (IO::kReading)
    {
        if (r.width < 0 || r.height < 0 || r.width > kMaxSide || r.height > kMaxSide ||
            std::int64_t{r.width} * r.height > kMaxPixels)
        {
            throw NewError(nullptr, kFile, __LINE__,
                           "The calibration record's image size %d x %d is not valid.", r.width, r.height);
        }
    }
    io.Number(r.defaultLaser, "default laser");
    io.Number(r.depth, "depth");
    io.Number(r.precision, "precision");
    io.Number(r.maxDPI, "resolution");
    io.Number(r.depthRange, "depth range");
    io.Number(r.minDepth, "minimum depth");
    io.Number(r.maxDepth, "maximum depth");
    io.Number(r.rangeCode, "range code");
    Numbers(io, r.world, "world matrix");
    io.Lasers(r.lasers, r.laserCount, tail,
              [&io](SLaserEntry& entry)
              {
                  Numbers(io, entry.matrix, "laser entries");
                  Numbers(io, entry.plane, "laser entries");
              });
}

template <class IO> void CameraModel(IO& io, SRecord& r)
{
    Numbers(io, r.focal, "camera model");
    Numbers(io, r.principal, "camera model");
    Numbers(io, r.distortion, "camera model");
    io.Number(r.skew, "camera model");
}

template <class IO> void FilterSlots(IO& io, SRecord& r)
{
    io.Number(r.filterCount, "filter count");
    if (r.filterCount < 0 || r.filterCount > kSlots)
    {
        throw NewError(nullptr, kFile, __LINE__,
                       "The calibration record has %d filter slots; at most %d exist.", r.filterCount,
                       kSlots);
    }
    for (std::int32_t k = 0; k < r.filterCount; ++k)
    {
        SFilterSlot& slot = r.slots[static_cast<std::size_t>(k)];
        io.Number(slot.id, "filter slots");
        io.Number(slot.gain, "filter slots");
        io.Number(slot.param2, "filter slots");
        io.Number(slot.param3, "filter slots");
        io.Number(slot.exposure, "filter slots");
    }
    io.Skip(std::int64_t{kSlots - r.filterCount} * CLaserCalibrationRecord::kFilterSlotSize, "filter slots");
}

template <class IO> void Revision7(IO& io, SRecord& r)
{
    io.Bytes(r.header.data(), r.header.size(), "header");
    Geometry(io, r, CLaserCalibrationRecord::kRevision7Size - kRevision7Lasers);
    io.Number(r.scaling, "calibration scaling");
    CameraModel(io, r);
    io.Number(r.exposure3DScale, "3D exposure scale");
    Numbers(io, r.modeValues, "mode table");
    Numbers(io, r.modeFlags, "mode table");
    Numbers(io, r.modeStamps, "mode table");
    Numbers(io, r.modeCounts, "mode table");
    FilterSlots(io, r);
    io.Number(r.tailFlag, "tail");
    io.Number(r.tailValue, "tail");
    io.Skip(kRevision7Reserved, "reserved bytes");
}

template <class IO> void Revision6(IO& io, SRecord& r)
{
    static constexpr std::array kFirstFour = {0, 1, 4, 2};
    io.Number(r.serialNumber, "serial number");
    Geometry(io, r, CLaserCalibrationRecord::kRevision6Size - kRevision6Lasers);
    io.Number(r.scaling, "calibration scaling");
    CameraModel(io, r);
    Numbers(io, r.gains, "colour gains");
    io.Number(r.exposure, "exposure");
    io.Number(r.exposure3DScale, "3D exposure scale");
    Entries(io, r.modeValues, std::array{0, 1, 4}, "mode table");
    Entries(io, r.modeFlags, kFirstFour, "mode table");
    io.Number(r.flagsMarker, "mode table");
    Entries(io, r.modeStamps, kFirstFour, "mode table");
    Entries(io, r.modeCounts, kFirstFour, "mode table");
    io.Number(r.entries3And5Marker, "mode table");
    Entries(io, r.modeValues, std::array{3, 5, 2}, "mode table");
    Entries(io, r.modeFlags, std::array{3, 5}, "mode table");
    Entries(io, r.modeStamps, std::array{3, 5}, "mode table");
    Entries(io, r.modeCounts, std::array{3, 5}, "mode table");
    io.Number(r.imagerCode, "imager code");
    FilterSlots(io, r);
    io.Bytes(r.baseSerial.data(), r.baseSerial.size(), "base serial number");
    for (int k : {7, 6})
    {
        io.Number(r.modeFlags[static_cast<std::size_t>(k)], "mode table");
        io.Number(r.modeCounts[static_cast<std::size_t>(k)], "mode table");
        io.Number(r.modeStamps[static_cast<std::size_t>(k)], "mode table");
    }
    io.Number(r.modeValues[6], "mode table");
    io.Skip(kRevision6Reserved, "reserved bytes");
}

template <class IO> void Revision5(IO& io, SRecord& r)
{
    static constexpr std::array kFirstFour = {0, 1, 4, 2};
    io.Number(r.serialNumber, "serial number");
    Geometry(io, r, CLaserCalibrationRecord::kRevision5Size - kRevision6Lasers);
    Numbers(io, r.reference, "reference point");
    Numbers(io, r.focal, "camera model");
    Numbers(io, r.principal, "camera model");
    for (std::size_t i = 0; i < 5; ++i)
    {
        io.Number(r.distortion[i], "camera model");
    }
    io.Number(r.skew, "camera model");
    Numbers(io, r.gains, "colour gains");
    io.Number(r.exposure, "exposure");
    io.Number(r.exposure3DScale, "3D exposure scale");
    for (std::size_t i = 5; i < r.distortion.size(); ++i)
    {
        io.Number(r.distortion[i], "camera model");
    }
    io.Number(r.scaling, "calibration scaling");
    Entries(io, r.modeValues, std::array{0, 1, 4}, "mode table");
    Entries(io, r.modeFlags, kFirstFour, "mode table");
    io.Number(r.flagsMarker, "mode table");
    Entries(io, r.modeStamps, kFirstFour, "mode table");
    io.Skip(kRevision5Gap, "mode table");
    Entries(io, r.modeCounts, kFirstFour, "mode table");
    io.Skip(kRevision5Reserved, "reserved bytes");
}
} // namespace

namespace
{
std::string SerialFromBytes(const std::uint8_t* bytes)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    return std::string(text, strnlen(text, kSerialBytes));
}

// The serial text into header bytes 21 to 35, zero padded.
void SerialIntoHeader(std::array<std::uint8_t, CLaserCalibration::kHeaderSize>& header, const char* text)
{
    std::uint8_t* target = header.data() + kSerialOffset;
    std::memset(target, 0, kSerialBytes);
    std::memcpy(target, text, strnlen(text, kSerialBytes));
}

void StoreSlot(ILaserCalibration::CFilterMap* maps[4], const SFilterSlot& slot)
{
    (*maps[0])[slot.id] = slot.gain;
    (*maps[1])[slot.id] = slot.param2;
    (*maps[2])[slot.id] = slot.param3;
    (*maps[3])[slot.id] = slot.exposure;
}

// The filter slots of a record: each needs a gain and an exposure.
void ReadSlots(const SRecord& r, ILaserCalibration::CFilterMap* maps[4], const char* gainText,
               const char* exposureText)
{
    for (std::int32_t k = 0; k < r.filterCount; ++k)
    {
        const SFilterSlot& slot = r.slots[static_cast<std::size_t>(k)];
        if (!(slot.gain >= kSmallest))
        {
            throw NewError(nullptr, kFile, __LINE__, gainText, slot.id);
        }
        if (!(slot.exposure >= kSmallest))
        {
            throw NewError(nullptr, kFile, __LINE__, exposureText, slot.id);
        }
        StoreSlot(maps, slot);
    }
}

// Revisions 5 and 6 store one gain per colour and one exposure.
void MapsFromGains(const SRecord& r, ILaserCalibration::CFilterMap* maps[4])
{
    constexpr std::array<std::int32_t, 4> kIds = {0, eColorIdRed, eColorIdGreen, eColorIdBlue};
    const std::array<float, 4> gains = {1.0F, r.gains[0], r.gains[1], r.gains[2]};
    for (std::size_t i = 0; i < kIds.size(); ++i)
    {
        StoreSlot(maps, {kIds[i], gains[i], 0.0F, 0.0F, r.exposure});
    }
}

std::vector<std::array<double, 9>> PlanesOf(const SRecord& r)
{
    std::vector<std::array<double, 9>> planes;
    planes.reserve(r.lasers.size());
    for (const SLaserEntry& entry : r.lasers)
    {
        planes.push_back(entry.plane);
    }
    return planes;
}
} // namespace

std::int32_t CLaserCalibrationRecord::Read(CLaserCalibration& c, std::istream& stream)
{
    c.Reset();
    if (!stream.good())
    {
        throw NewError(nullptr, kFile, __LINE__,
                       "Calibration file pointer is NULL. Cannot read from stream.");
    }
    CRecordInput in(stream);
    std::int32_t revision = 0;
    in.Number(revision, "revision word");
    c.m_revision = revision;
    if (revision < 5 || revision > 7)
    {
        throw NewError(nullptr, kFile, __LINE__, "This calibration revision (%d) is not supported.",
                       revision);
    }

    SRecord r;
    ILaserCalibration::CFilterMap* maps[4] = {&c.m_colorGain, &c.m_colorParam2, &c.m_colorParam3,
                                              &c.m_colorExposure};
    auto common = [&]
    {
        c.m_height = r.height;
        c.m_width = r.width;
        c.m_laserCount = r.laserCount;
        c.m_defaultLaser = r.defaultLaser;
        c.m_depth = r.depth;
        c.m_precision = r.precision;
        c.m_maxDPI = r.maxDPI;
        c.m_depthRange = r.depthRange;
        c.m_minDepth = r.minDepth;
        c.m_maxDepth = r.maxDepth;
        c.m_rangeCode = r.rangeCode;
        c.m_worldMatrix = r.world;
        c.m_laserMatrices.clear();
        for (const SLaserEntry& entry : r.lasers)
        {
            c.m_laserMatrices.push_back(entry.matrix);
        }
        c.m_calibrationScaling = r.scaling;
        c.m_focal = r.focal;
        c.m_principal = r.principal;
        c.m_distortion = r.distortion;
        c.m_skew = r.skew;
        c.m_exposure3DScale = r.exposure3DScale;
        c.m_modeValues = r.modeValues;
        c.m_modeFlags = r.modeFlags;
        c.m_modeStamps = r.modeStamps;
        c.m_modeCounts = r.modeCounts;
    };
    // Revisions 5 and 6 store the serial number as the number of its last five characters.
    auto serialFromNumber = [&]
    {
        c.m_serialNumber.FromInt(r.serialNumber);
        c.m_serialIsNumberOnly = true;
        SerialIntoHeader(c.m_header, c.m_serialNumber.GetText());
    };

    if (revision == 7)
    {
        Revision7(in, r);
        common();
        c.m_header = r.header;
        c.m_serialNumber = SerialFromBytes(r.header.data() + kSerialOffset).c_str();
        c.m_tailFlag = r.tailFlag;
        c.m_tailValue = r.tailValue;
        ReadSlots(r, maps, "Zero color gain for filter %d", "Zero exposure value for filter %d");
        c.BuildLayout(PlanesOf(r), false);
    }
    else if (revision == 6)
    {
        try
        {
            Revision6(in, r);
            common();
            serialFromNumber();
            std::memset(c.m_header.data() + (r.depth >= 10.0 ? kImagerFarOffset : kImagerNearOffset), 0, 4);
            if (r.filterCount == 0)
            {
                if (!(r.gains[0] >= kSmallest && r.gains[1] >= kSmallest && r.gains[2] >= kSmallest))
                {
                    throw NewError(nullptr, kFile, __LINE__,
                                   "Zero color gains in Ver. 6 of calib. (%.2f %.2f %.2f",
                                   static_cast<double>(r.gains[0]), static_cast<double>(r.gains[1]),
                                   static_cast<double>(r.gains[2]));
                }
                MapsFromGains(r, maps);
            }
            else
            {
                ReadSlots(r, maps, "Calib. Ver. 6: Zero color gain for filter %d",
                          "Calib. Ver. 6: Zero exposure value for filter %d");
            }
            const std::string baseText = SerialFromBytes(r.baseSerial.data());
            const CSerialNmbr base(baseText.c_str());
            if (base.ToInt() != 0)
            {
                if (base.ToInt() != c.m_serialNumber.ToInt())
                {
                    throw NewError(nullptr, kFile, __LINE__,
                                   "Mismatch of base serial numbers within the same calibration file!");
                }
                c.m_serialNumber = base;
                c.m_serialIsNumberOnly = false;
                std::memcpy(c.m_header.data() + kSerialOffset, r.baseSerial.data(), kSerialBytes);
            }
            auto& flags = c.m_modeFlags;
            for (int k : {1, 0, 5, 4, 2, 3})
            {
                flags[static_cast<std::size_t>(k)] =
                    r.flagsMarker != 0 ? static_cast<std::uint8_t>(flags[static_cast<std::size_t>(k)] != 0)
                                       : 1;
            }
            flags[7] = static_cast<std::uint8_t>(flags[7] != 0 && c.m_modeCounts[7] != 0);
            flags[6] = static_cast<std::uint8_t>(flags[6] != 0 && c.m_modeCounts[6] != 0);
            c.m_tailFlag = 0;
            c.m_tailValue = 8;
            if (r.entries3And5Marker == 0)
            {
                flags[5] = flags[3] = c.GetModeFlag(4);
                c.m_modeStamps[5] = c.m_modeStamps[3] = c.m_modeStamps[4];
                c.m_modeValues[2] = c.m_modeValues[5] = c.m_modeValues[3] = c.m_modeValues[4];
                c.m_modeCounts[5] = c.m_modeCounts[3] = 1;
            }
            c.BuildLayout(PlanesOf(r), false);
        }
        catch (...)
        {
            throw WrapCurrentError(kFile, __LINE__, "Error loading version 6 calibration.", EComText::Append,
                                   EUnknownText::Short);
        }
    }
    else
    {
        Revision5(in, r);
        common();
        serialFromNumber();
        c.m_referencePoint = {r.reference[0], r.reference[1], r.reference[2], 1.0};
        c.m_worldMatrix[14] -= r.reference[2];
        if (std::fabs(c.m_exposure3DScale) < 1e-5F)
        {
            c.m_exposure3DScale = 1.0F;
        }
        if (std::fabs(c.m_calibrationScaling) < 1e-5)
        {
            c.m_calibrationScaling = 1.0;
        }
        MapsFromGains(r, maps);
        c.m_modeStamps[5] = c.m_modeStamps[3] = c.m_modeStamps[4];
        c.m_modeValues[2] = c.m_modeValues[5] = c.m_modeValues[3] = c.m_modeValues[4];
        c.m_modeCounts[5] = c.m_modeCounts[3] = 1;
        auto& flags = c.m_modeFlags;
        if (r.flagsMarker != 0)
        {
            flags[1] = static_cast<std::uint8_t>(flags[1] != 0);
            flags[0] = static_cast<std::uint8_t>(flags[0] != 0);
            flags[5] = flags[4] = static_cast<std::uint8_t>(flags[4] != 0);
            flags[2] = static_cast<std::uint8_t>(flags[2] != 0);
        }
        else
        {
            flags[1] = flags[0] = flags[5] = flags[4] = flags[2] = 1;
        }
        flags[7] = static_cast<std::uint8_t>(c.m_serialNumber.ToInt() != 0);
        flags[6] = 0;
        c.m_modeCounts[6] = 0;
        c.m_tailFlag = 0;
        c.m_tailValue = 8;
        c.BuildLayout(PlanesOf(r), true);
    }
    return static_cast<std::int32_t>(in.GetConsumed());
}

std::int32_t CLaserCalibrationRecord::Write(CLaserCalibration& c, std::ostream& stream, std::int32_t revision)
{
    if (revision != 6 && revision != 7)
    {
        throw NewError(nullptr, kFile, __LINE__,
                       "Requested output version %d is an invalid calibration file revision.", revision);
    }
    if (!stream.good())
    {
        throw NewError(nullptr, kFile, __LINE__, "Calibration file pointer is NULL. Cannot write to stream.");
    }
    try
    {
        SRecord r;
        r.height = c.m_height;
        r.width = c.m_width;
        r.laserCount = c.m_laserCount;
        r.defaultLaser = c.m_defaultLaser;
        r.depth = c.m_depth;
        r.precision = c.m_precision;
        r.maxDPI = c.m_maxDPI;
        r.depthRange = c.m_depthRange;
        r.minDepth = c.m_minDepth;
        r.maxDepth = c.m_maxDepth;
        r.rangeCode = c.m_rangeCode;
        r.world = c.m_worldMatrix;
        if (c.m_laserCount > 0 &&
            (!c.m_layout || c.m_laserMatrices.size() < static_cast<std::size_t>(c.m_laserCount)))
        {
            throw NewError(nullptr, kFile, __LINE__,
                           "The calibration has %d lasers but not their matrices and planes to write.",
                           c.m_laserCount);
        }
        for (std::int32_t i = 0; i < c.m_laserCount; ++i)
        {
            SLaserEntry entry;
            entry.matrix = c.m_laserMatrices[static_cast<std::size_t>(i)];
            CRefPtr<ILaserPlane> plane;
            c.m_layout->GetPlane(plane, static_cast<std::uint32_t>(i));
            VALIDATE_POINTER_VX_v2(plane.Get(), 0);
            std::array<double, 4> dirA, dirAFalling, dirB, dirBFalling, point, pointFalling;
            plane->GetGeometry(dirA.data(), dirAFalling.data(), dirB.data(), dirBFalling.data(), point.data(),
                               pointFalling.data());
            std::copy_n(dirA.begin(), 3, entry.plane.begin());
            std::copy_n(dirB.begin(), 3, entry.plane.begin() + 3);
            std::copy_n(point.begin(), 3, entry.plane.begin() + 6);
            r.lasers.push_back(entry);
        }
        r.scaling = c.m_calibrationScaling;
        r.focal = c.m_focal;
        r.principal = c.m_principal;
        r.distortion = c.m_distortion;
        r.skew = c.m_skew;
        r.exposure3DScale = c.m_exposure3DScale;
        r.modeValues = c.m_modeValues;
        r.modeFlags = c.m_modeFlags;
        r.modeStamps = c.m_modeStamps;
        r.modeCounts = c.m_modeCounts;

        if (c.m_colorGain.size() > static_cast<std::size_t>(kSlots))
        {
            throw NewError(nullptr, kFile, __LINE__,
                           "The calibration has %d colour filters; at most %d can be written.",
                           static_cast<int>(c.m_colorGain.size()), kSlots);
        }
        // The four maps are walked side by side in ascending filter id.
        r.filterCount = static_cast<std::int32_t>(c.m_colorGain.size());
        auto param2 = c.m_colorParam2.begin();
        auto param3 = c.m_colorParam3.begin();
        auto exposure = c.m_colorExposure.begin();
        std::size_t k = 0;
        for (const auto& [id, gain] : c.m_colorGain)
        {
            auto next = [](auto& it, const auto& map)
            {
                const float value = it != map.end() ? it->second : 0.0F;
                if (it != map.end())
                {
                    ++it;
                }
                return value;
            };
            SFilterSlot& slot = r.slots[k++];
            slot.id = id;
            slot.gain = gain;
            slot.param2 = next(param2, c.m_colorParam2);
            slot.param3 = next(param3, c.m_colorParam3);
            slot.exposure = next(exposure, c.m_colorExposure);
            if (revision == 7 && !(slot.gain >= kSmallest))
            {
                throw NewError(nullptr, kFile, __LINE__, "Zero color gain for filter %d", slot.id);
            }
            if (revision == 7 && !(slot.exposure >= kSmallest))
            {
                throw NewError(nullptr, kFile, __LINE__, "Zero exposure value for filter %d", slot.id);
            }
        }

        CRecordOutput out(stream);
        std::int32_t revisionWord = revision;
        out.Number(revisionWord, "revision word");
        if (revision == 7)
        {
            r.header = c.m_header;
            r.tailFlag = c.m_tailFlag;
            r.tailValue = c.m_tailValue;
            Revision7(out, r);
        }
        else
        {
            r.serialNumber = c.m_serialNumber.ToInt();
            const auto& gains = c.m_colorGain;
            if (gains.contains(eColorIdRed) && gains.contains(eColorIdGreen) &&
                gains.contains(eColorIdBlue) && c.m_colorExposure.contains(0))
            {
                r.gains = {gains.at(eColorIdRed), gains.at(eColorIdGreen), gains.at(eColorIdBlue)};
                r.exposure = c.m_colorExposure.at(0);
            }
            else
            {
                r.gains = {1.0F, 1.0F, 1.0F};
                r.exposure = 0.0F;
            }
            r.flagsMarker = 1;
            r.entries3And5Marker = 1;
            r.imagerCode = c.GetImagerInfo();
            const char* text = c.m_serialNumber.GetText();
            std::memcpy(r.baseSerial.data(), text, strnlen(text, kSerialBytes));
            Revision6(out, r);
        }
        stream.flush();
        if (!stream.good())
        {
            throw NewError(nullptr, kFile, __LINE__,
                           "The calibration record of %lld bytes could not be written whole.",
                           static_cast<long long>(out.GetWritten()));
        }
        return static_cast<std::int32_t>(out.GetWritten());
    }
    catch (...)
    {
        throw WrapCurrentError(kFile, __LINE__,
                               revision == 7 ? "Error writing version 7 calibration."
                                             : "Error writing out calibration version 6.",
                               EComText::Append, EUnknownText::Short);
    }
}
