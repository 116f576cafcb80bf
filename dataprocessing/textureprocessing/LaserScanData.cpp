#include "dataprocessing/textureprocessing/LaserScanData.h"

#include "dataprocessing/textureprocessing/CaughtError.h"
#include "dataprocessing/textureprocessing/FileBytes.h"
#include "dataprocessing/textureprocessing/ILaserCalibration.h"
#include "dataprocessing/textureprocessing/ILaserIDData.h"
#include "dataprocessing/textureprocessing/ILaserLayout.h"
#include "dataprocessing/textureprocessing/LaserIdentification.h"
#include "dataprocessing/textureprocessing/LaserIntersectionData.h"
#include "dataprocessing/textureprocessing/RawScanFile.h"
#include "framework/scan_framework/common/IVXSystem.h"
#include "shared/platform/NativePath.h"
#include "shared/platform/ReplacementFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace
{
constexpr const char* kFile = "LaserScanData";
constexpr const char* kRisingName = "%s_Raising.dat";
constexpr const char* kFallingName = "%s_Falling.dat";
constexpr const char* kPanPositionsName = "%s_PanDrivePositions.xls";
constexpr const char* kFramePositionsName = "%s_IndividualPanPos.xls";
// Trailer depths outside these bounds are damaged values; the scan is taken at the default depth.
constexpr double kMinDepth = 1.0;
constexpr double kMaxDepth = 50.0;
// Largest difference between the header and trailer depth of a file that still counts as equal.
constexpr double kDepthTolerance = 0.01;

std::string FileName(const char* pattern, const char* basePath)
{
    return NativePath::ResolveCase(FormatText(pattern, basePath).c_str());
}

CRefPtr<ILaserCalibration> CalibrationForDepth(double depth)
{
    const CRefPtr<IVXSystem> system = SystemGetScannerSystem();
    return system ? system->GetLaserCalibration(depth) : CRefPtr<ILaserCalibration>();
}

// The companion text files are a convenience for looking at a scan: one that cannot be written is
// left as it was, without a message.
void WriteTextFile(const std::string& path, const std::string& text)
{
    CReplacementFile file(path);
    if (file.Create() != 0 || FileBytes::WriteAll(file.GetDescriptor(), text.data(), text.size()) != 0)
    {
        file.Discard();
        return;
    }
    file.Commit();
}

template <class T> T ValueOr(const std::optional<T>& value, T fallback)
{
    return value ? *value : fallback;
}
} // namespace

CLaserScanData::CLaserScanData() : CRefIdentifiable(kClassId, kClassName)
{
}

CLaserScanData::~CLaserScanData()
{
    Clear();
}

std::int32_t CLaserScanData::GetWidth()
{
    return m_width;
}

std::int32_t CLaserScanData::GetHeight()
{
    return m_height;
}

void CLaserScanData::Clear()
{
    m_intersectionData = nullptr;
    m_laserIDData = nullptr;
    m_layout = nullptr;
    m_textureData = nullptr;
    m_width = 0;
    m_height = 0;
}

void CLaserScanData::GetIntersectionData(CRefPtr<ILaserIntersectionData>& data)
{
    data = m_intersectionData;
}

void CLaserScanData::GetLaserIDData(CRefPtr<ILaserIDData>& data)
{
    if (!m_laserIDData)
    {
        ComputeIDData();
    }
    data = m_laserIDData;
}

void CLaserScanData::GetLaserLayout(CRefPtr<ILaserLayout>& layout)
{
    layout = m_layout;
}

void CLaserScanData::GetTextureData(CRefPtr<IRefCounted>& texture)
{
    texture = m_textureData;
}

void CLaserScanData::SetRegion(std::int32_t uMin, std::int32_t vMin, std::int32_t uMax, std::int32_t vMax)
{
    m_uMin = uMin;
    m_vMin = vMin;
    m_uMax = uMax;
    m_vMax = vMax;
}

void CLaserScanData::GetRegion(std::int32_t& uMin, std::int32_t& vMin, std::int32_t& uMax, std::int32_t& vMax)
{
    uMin = m_uMin;
    vMin = m_vMin;
    uMax = m_uMax;
    vMax = m_vMax;
}

void CLaserScanData::SetScale(std::int32_t scale)
{
    m_scale = scale;
}

std::int32_t CLaserScanData::GetScale()
{
    return m_scale;
}

void CLaserScanData::GetTurntablePosition(float& x, float& y, float& z, float& position)
{
    x = m_turntableX;
    y = m_turntableY;
    z = m_turntableZ;
    position = m_turntablePosition;
}

bool CLaserScanData::IsHalfResolution()
{
    VALIDATE_POINTER_VX_v2(m_intersectionData.Get(), 0);
    return m_intersectionData->IsHalfResolution();
}

bool CLaserScanData::IsInterpolated()
{
    VALIDATE_POINTER_VX_v2(m_intersectionData.Get(), 0);
    return m_intersectionData->IsInterpolated();
}

std::int32_t CLaserScanData::GetPanMultiplier()
{
    try
    {
        VALIDATE_POINTER_VX_v2(m_intersectionData.Get(), 0);
        return m_intersectionData->GetPanMultiplier();
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(kFile, __LINE__,
                                       "Error getting pan multiplier from intersection data.");
    }
}

double CLaserScanData::GetDepth()
{
    return m_depth;
}

std::int32_t CLaserScanData::GetSerialValue()
{
    return m_serialValue;
}

ISerialNmbr& CLaserScanData::GetSerialNumber()
{
    return m_serialNumber;
}

std::int32_t CLaserScanData::GetImagingMode()
{
    return m_imagingMode;
}

void CLaserScanData::GetCaptureSettings(std::int32_t& imagerInfo, bool& option1, bool& option2,
                                        std::uint8_t& imagingMode)
{
    imagerInfo = m_imagerInfo;
    option1 = m_demosaicOption1;
    option2 = m_demosaicOption2;
    imagingMode = static_cast<std::uint8_t>(m_imagingMode);
}

void CLaserScanData::SetSize(std::int32_t width, std::int32_t height)
{
    m_width = width;
    m_height = height;
    DropLaserIDData();
}

void CLaserScanData::SetLaserLayout(const CRefPtr<ILaserLayout>& layout)
{
    m_layout = layout;
    DropLaserIDData();
}

void CLaserScanData::SetIntersectionData(const CRefPtr<ILaserIntersectionData>& data)
{
    VALIDATE_POINTER_VX_v2(data.Get(), 0);
    const std::int32_t width = data->GetWidth();
    const std::int32_t height = data->GetHeight();
    if (m_width != 0 && width != m_width)
    {
        throw NewError<CLaserScanDataError>(
            nullptr, kFile, __LINE__,
            "Unable to set scan data with width: %d into a LaserScanData with "
            "width: %d.",
            width, m_width);
    }
    if (m_height != 0 && height != m_height)
    {
        throw NewError<CLaserScanDataError>(
            nullptr, kFile, __LINE__,
            "Unable to set the scan data with height: %d into a LaserScanData "
            "with height: %d.",
            height, m_height);
    }
    m_width = width;
    m_height = height;
    m_intersectionData = data;
    DropLaserIDData();
}

void CLaserScanData::SetTextureData(const CRefPtr<IRefCounted>& texture)
{
    m_textureData = texture;
}

void CLaserScanData::CopyFrom(const CRefPtr<ILaserScanData>& other)
{
    if (!other)
    {
        return;
    }
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    other->GetRegion(m_uMin, m_vMin, m_uMax, m_vMax);
    m_scale = other->GetScale();
    m_depth = other->GetDepth();
    CRefPtr<ILaserIDData> idData;
    other->GetLaserIDData(idData);
    m_laserIDData = idData;
    CRefPtr<ILaserLayout> layout;
    other->GetLaserLayout(layout);
    m_layout = layout;
}

void CLaserScanData::SetTurntablePosition(float x, float y, float z, float position)
{
    m_turntableX = x;
    m_turntableY = y;
    m_turntableZ = z;
    m_turntablePosition = position;
}

void CLaserScanData::SetDepth(double depth)
{
    m_depth = depth;
}

void CLaserScanData::SetCalibrationCheck(bool check)
{
    m_checkCalibration = check;
}

void CLaserScanData::SetLaserIDData(const CRefPtr<ILaserIDData>& data)
{
    m_laserIDData = data;
}

void CLaserScanData::SetCaptureSettings(std::int32_t imagerInfo, bool option1, bool option2,
                                        std::uint8_t imagingMode)
{
    m_imagerInfo = imagerInfo;
    m_demosaicOption1 = option1;
    m_demosaicOption2 = option2;
    m_imagingMode = imagingMode;
}

void CLaserScanData::WriteASCII()
{
    throw NewError<CError>(nullptr, kFile, __LINE__, "CLaserScanData::WriteASCII is deprecated.");
}

bool CLaserScanData::ReadASCII(const char* /*basePath*/)
{
    throw NewError<CError>(nullptr, kFile, __LINE__, "CLaserScanData::ReadASCII is deprecated.");
}

void CLaserScanData::ComputeIDData()
{
    try
    {
        laseridentification::ComputeIDData(m_intersectionData.Get(), m_layout.Get(), m_laserIDData);
    }
    catch (...)
    {
        throw WrapCaughtError<CLaserScanDataError>(kFile, __LINE__, "Unable to compute ID Data.",
                                                   "Unable to compute ID Data.  Unknown error.");
    }
}

void CLaserScanData::DropLaserIDData()
{
    m_laserIDData = nullptr;
}

bool CLaserScanData::WriteToFile(const char* basePath)
{
    if (!basePath)
    {
        return false;
    }
    try
    {
        if (!m_intersectionData || m_intersectionData->GetPlaneCount() == 0)
        {
            return false;
        }

        std::string text;
        for (const std::int32_t position : m_intersectionData->GetPanPositions())
        {
            text += FormatText("%d\r\n", position);
        }
        WriteTextFile(FileName(kPanPositionsName, basePath), text);
        text.clear();
        for (const LaserFramePosition& frame : m_intersectionData->GetFramePositions())
        {
            text += FormatText("%d %d\r\n", frame.first, frame.second);
        }
        WriteTextFile(FileName(kFramePositionsName, basePath), text);

        // The files carry the serial number of the calibration registered for the scan's depth,
        // which is the one a later read checks them against.
        const CRefPtr<ILaserCalibration> calibration = CalibrationForDepth(m_depth);
        if (!calibration)
        {
            throw NewError<CLaserScanDataError>(nullptr, kFile, __LINE__,
                                                "No Laser Calibration loaded in the system.");
        }
        ISerialNmbr* calibrationSerial = calibration->GetSerialNumber();
        VALIDATE_POINTER_VX_v2(calibrationSerial, 0);
        CSerialNmbr serialText;
        serialText = *calibrationSerial;

        if (m_intersectionData->GetWidth() != m_width || m_intersectionData->GetHeight() != m_height)
        {
            throw NewError<CLaserScanDataError>(nullptr, kFile, __LINE__,
                                                "Image size of LaserIntersectionData differs from size of "
                                                "LaserScanData!");
        }

        CRawScanFile rising("Rising");
        CRawScanFile falling("Falling");
        CRawScanFile::SHeader& header = rising.m_header;
        header.uMin = m_uMin;
        header.uMax = m_uMax;
        header.vMin = m_vMin;
        header.vMax = m_vMax;
        header.scale = m_scale;
        header.turntable = {m_turntableX, m_turntableY, m_turntableZ, m_turntablePosition};
        header.serialValue = calibrationSerial->ToInt();
        header.depth = m_depth;
        rising.m_width = static_cast<std::uint32_t>(m_width);
        rising.m_height = static_cast<std::uint32_t>(m_height);
        rising.m_planeCount = m_intersectionData->GetPlaneCount();

        CRawScanFile::STrailer& trailer = rising.m_trailer;
        trailer.fullResolution = m_intersectionData->IsHalfResolution() ? 0 : 1;
        trailer.serialValue = header.serialValue;
        VALIDATE_POINTER_VX_v2(m_layout.Get(), 0);
        const std::vector<bool>& active = m_layout->GetActiveLasers();
        const std::size_t laserCount =
            std::min(active.size(), static_cast<std::size_t>(std::max(0, m_layout->GetLaserCount())));
        trailer.activeLasers.assign(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(laserCount));
        trailer.laserCount = static_cast<std::uint32_t>(laserCount);
        trailer.panMultiplier = m_intersectionData->GetPanMultiplier();
        trailer.depth = m_depth;
        trailer.imagingMode = m_imagingMode;
        trailer.serialText = serialText.GetText();
        trailer.imagerInfo = m_imagerInfo;
        trailer.option1 = m_demosaicOption1 ? 1 : 0;
        trailer.option2 = m_demosaicOption2 ? 1 : 0;
        falling.m_header = header;
        falling.m_width = rising.m_width;
        falling.m_height = rising.m_height;
        falling.m_planeCount = rising.m_planeCount;
        falling.m_trailer = trailer;

        // Each file goes to a temporary file beside its target; both replace their targets only once
        // both are complete, so a failed save leaves the earlier pair as it was.
        struct SOutput
        {
            CRawScanFile* file;
            std::int32_t type;
            const char* pattern;
            const char* edge;
            std::optional<CReplacementFile> replacement;
        };
        SOutput outputs[] = {
            {&rising, ILaserIntersectionData::kType1, kRisingName, "Rising", std::nullopt},
            {&falling, ILaserIntersectionData::kType2, kFallingName, "Falling", std::nullopt}};
        for (SOutput& output : outputs)
        {
            const LaserPositionPlanes* planes = m_intersectionData->GetPlanes(output.type);
            if (!planes || planes->empty() || planes->front().empty())
            {
                continue;
            }
            output.replacement.emplace(FileName(output.pattern, basePath));
            if (const int result = output.replacement->Create())
            {
                throw NewError<CLaserScanDataError>(
                    nullptr, kFile, __LINE__,
                    "Unable to open %s Edge output file to save the laser scan "
                    "data. (%s: %s)",
                    output.edge, output.replacement->GetTarget().c_str(), std::strerror(result));
            }
        }
        for (SOutput& output : outputs)
        {
            if (output.replacement)
            {
                output.file->Write(output.replacement->GetDescriptor(), output.replacement->GetTarget(),
                                   *m_intersectionData->GetPlanes(output.type));
            }
        }
        for (SOutput& output : outputs)
        {
            if (!output.replacement)
            {
                continue;
            }
            if (const int result = output.replacement->Commit())
            {
                errno = result;
                throw NewError<CLaserScanDataError>(
                    nullptr, kFile, __LINE__, "Unable to write to the %s Edge file %s: %s", output.edge,
                    output.replacement->GetTarget().c_str(), std::strerror(result));
            }
        }
        return true;
    }
    catch (...)
    {
        const int lastError = errno;
        throw WrapCaughtError<CLaserScanDataError>(
            kFile, __LINE__,
            FormatText("Unable to save the scan data to file: %s. Last Error: %x", basePath,
                       static_cast<unsigned>(lastError))
                .c_str(),
            FormatText("Unable to save the scan data to file: %s.  Unknown Error.", basePath).c_str());
    }
}

bool CLaserScanData::ReadFromFile(const char* basePath)
{
    if (!basePath)
    {
        return false;
    }
    try
    {
        m_intersectionData = CRefPtr<ILaserIntersectionData>(new CLaserIntersectionData());

        const std::string risingPath = FileName(kRisingName, basePath);
        const std::string fallingPath = FileName(kFallingName, basePath);
        CRawScanFile rising("Rising");
        const CRawScanFile::EReadResult risingResult = rising.Read(risingPath);
        if (risingResult == CRawScanFile::EReadResult::BadMagic)
        {
            return ReadASCII(basePath);
        }
        CRawScanFile falling("Falling");
        const CRawScanFile::EReadResult fallingResult = falling.Read(fallingPath);
        if (fallingResult == CRawScanFile::EReadResult::BadMagic)
        {
            throw NewError<CLaserScanDataError>(nullptr, kFile, __LINE__,
                                                "Unable to read Falling data file. Bad Magic Number");
        }
        const bool haveRising = risingResult == CRawScanFile::EReadResult::Read;
        const bool haveFalling = fallingResult == CRawScanFile::EReadResult::Read;
        if (!haveRising && !haveFalling)
        {
            errno = ENOENT;
            throw NewError<CLaserScanDataError>(nullptr, kFile, __LINE__,
                                                "No laser scan data: neither %s nor %s exists.",
                                                risingPath.c_str(), fallingPath.c_str());
        }
        if (haveRising && haveFalling &&
            (rising.m_width != falling.m_width || rising.m_height != falling.m_height ||
             rising.m_planeCount != falling.m_planeCount))
        {
            throw NewError<CLaserScanDataError>(nullptr, kFile, __LINE__,
                                                "Size mismatch in Rising/Falling Edge files: %u planes of %u "
                                                "x %u in %s, %u planes of %u x %u in %s.",
                                                rising.m_planeCount, rising.m_width, rising.m_height,
                                                risingPath.c_str(), falling.m_planeCount, falling.m_width,
                                                falling.m_height, fallingPath.c_str());
        }

        std::int32_t risingSerial = kNoSerial;
        std::uint8_t fullResolution = 1;
        std::int32_t panMultiplier = 1;
        double depth = kDefaultDepth;
        // Trailer fields that both files carry; the falling file's win.
        const auto takeCaptureFacts = [&](const CRawScanFile& file)
        {
            const CRawScanFile::STrailer& trailer = file.m_trailer;
            fullResolution = ValueOr<std::uint8_t>(trailer.fullResolution, 1);
            panMultiplier = ValueOr(trailer.panMultiplier, 1);
            depth = ValueOr(trailer.depth, kDefaultDepth);
            m_imagingMode = ValueOr(trailer.imagingMode, 1);
            if (trailer.serialText)
            {
                m_serialNumber = trailer.serialText->c_str();
            }
            else
            {
                m_serialNumber.FromInt(file.m_header.serialValue);
            }
            m_imagerInfo = ValueOr(trailer.imagerInfo, 0);
            m_demosaicOption1 = ValueOr<std::uint8_t>(trailer.option1, 1) != 0;
            m_demosaicOption2 = ValueOr<std::uint8_t>(trailer.option2, 1) != 0;
        };
        if (haveFalling)
        {
            const CRawScanFile::SHeader& header = falling.m_header;
            const std::optional<std::int32_t>& fallingSerial = falling.m_trailer.serialValue;
            if (fallingSerial && header.version > 2 && *fallingSerial != header.serialValue)
            {
                throw NewError<CLaserScanDataError>(nullptr, kFile, __LINE__,
                                                    "Serial number mismatch in Rising/Falling Edge files");
            }
            const std::int32_t risingTrailerSerial =
                haveRising ? ValueOr(rising.m_trailer.serialValue, kNoSerial) : kNoSerial;
            if (risingTrailerSerial != kNoSerial && risingTrailerSerial != ValueOr(fallingSerial, kNoSerial))
            {
                throw NewError<CLaserScanDataError>(
                    nullptr, kFile, __LINE__, "Serial # mismatch between Rising and Falling data files");
            }
            if (header.version > 2 && !(std::fabs(header.depth - ValueOr(falling.m_trailer.depth,
                                                                         kDefaultDepth)) <= kDepthTolerance))
            {
                throw NewError<CLaserScanDataError>(nullptr, kFile, __LINE__,
                                                    "Depth mismatch in Rising/Falling Edge files");
            }
        }
        if ((haveRising && !rising.m_trailer.FlagsComplete()) ||
            (haveFalling && !falling.m_trailer.FlagsComplete()))
        {
            throw NewError<CLaserScanDataError>(nullptr, kFile, __LINE__,
                                                "Unable to read from either Rising or Falling Edge files");
        }

        // Everything read and checked: the object takes the values, the falling file's last.
        std::vector<bool> risingFlags;
        if (haveRising)
        {
            const CRawScanFile::SHeader& header = rising.m_header;
            SetRegion(header.uMin, header.vMin, header.uMax, header.vMax);
            SetScale(header.scale);
            if (header.version <= CRawScanFile::kVersion)
            {
                SetTurntablePosition(header.turntable[0], header.turntable[1], header.turntable[2],
                                     header.turntable[3]);
            }
            risingSerial = ValueOr(rising.m_trailer.serialValue, kNoSerial);
            risingFlags = rising.m_trailer.activeLasers;
            takeCaptureFacts(rising);
        }
        if (haveFalling)
        {
            SetRegion(falling.m_header.uMin, falling.m_header.vMin, falling.m_header.uMax,
                      falling.m_header.vMax);
            SetScale(falling.m_header.scale);
            takeCaptureFacts(falling);
        }
        const CRawScanFile& sizes = haveFalling ? falling : rising;
        m_width = static_cast<std::int32_t>(sizes.m_width);
        m_height = static_cast<std::int32_t>(sizes.m_height);
        const std::uint32_t planeCount = sizes.m_planeCount;

        m_serialValue = risingSerial;
        m_depth = depth >= kMinDepth && depth <= kMaxDepth ? depth : kDefaultDepth;

        const CRefPtr<ILaserCalibration> calibration = CalibrationForDepth(m_depth);
        if (m_checkCalibration)
        {
            VALIDATE_POINTER_VX_v2(calibration.Get(), 0);
            ISerialNmbr* calibrationSerial = calibration->GetSerialNumber();
            VALIDATE_POINTER_VX_v2(calibrationSerial, 0);
            if (m_serialValue != kNoSerial && m_serialValue != calibrationSerial->ToInt())
            {
                throw NewError<CLaserScanDataError>(
                    nullptr, kFile, __LINE__, "Serial # mismatch between data file (%d) and calibration (%d)",
                    m_serialValue, calibrationSerial->ToInt());
            }
        }
        if (!risingFlags.empty())
        {
            if (m_layout)
            {
                m_layout->SetActiveLasers(risingFlags);
            }
        }
        else if (calibration)
        {
            calibration->SetAllLasersActive(planeCount > 1);
        }

        m_intersectionData->SetImageInfo(sizes.m_width, sizes.m_height, true, fullResolution == 0);
        m_intersectionData->SetPlanes(haveFalling ? std::optional(std::move(falling.m_planes)) : std::nullopt,
                                      planeCount, ILaserIntersectionData::kType2);
        m_intersectionData->SetPlanes(haveRising ? std::optional(std::move(rising.m_planes)) : std::nullopt,
                                      planeCount, ILaserIntersectionData::kType1);
        m_intersectionData->SetPanMultiplier(panMultiplier);
        DropLaserIDData();

        // Integers up to the first that does not read; a number out of range ends the list too.
        std::ifstream positions(FileName(kPanPositionsName, basePath));
        std::int32_t position = 0;
        while (positions >> position)
        {
            m_intersectionData->AddPanPosition(position);
        }
        return true;
    }
    catch (...)
    {
        const int lastError = errno;
        throw WrapCaughtError<CLaserScanDataError>(
            kFile, __LINE__,
            FormatText("Unable to read the scan data. Error: %x", static_cast<unsigned>(lastError)).c_str(),
            "Unable to read the scan data.  Unknown error.");
    }
}

bool CLaserScanData::ReadSerialAndDepth(const char* basePath, std::int32_t& serialValue, double& depth)
{
    CRawScanFile::SHeader header;
    if (!basePath || !CRawScanFile::ReadHeader(FileName(kRisingName, basePath), header))
    {
        return false;
    }
    if (header.magic != CRawScanFile::kMagic || header.version < CRawScanFile::kVersion)
    {
        return false;
    }
    serialValue = header.serialValue;
    depth = header.depth;
    return true;
}

bool CLaserScanData::LoadAndGetSerial(const char* basePath, ISerialNmbr& serial, double& depth)
{
    try
    {
        if (!static_cast<ILaserScanData*>(this)->ReadFromFile(basePath))
        {
            return false;
        }
        serial = m_serialNumber;
        m_serialValue = m_serialNumber.ToInt();
        depth = m_depth;
        return true;
    }
    catch (...)
    {
        DiscardCurrentError();
        throw NewError<CLaserScanDataError>(nullptr, kFile, __LINE__,
                                            "Unable to read the scan data Serial Number. Unknown error.");
    }
}
