#include "dataprocessing/textureprocessing/LaserCalibration.h"

#include "dataprocessing/textureprocessing/ILaserLayout.h"
#include "dataprocessing/textureprocessing/ILaserPlane.h"
#include "dataprocessing/textureprocessing/LaserCalibrationParts.h"
#include "dataprocessing/textureprocessing/LaserCalibrationRecord.h"
#include "framework/scan_framework/common/IPanScanner.h"
#include "shared/imaging/ISignalProcessingPrimitives.h"
#include "shared/platform/NativePath.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/platform/ReplacementFile.h"
#include "shared/system/LocalLock.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <unistd.h>

namespace
{
constexpr const char* kFile = "LaserCalibration";
constexpr std::int32_t kMaxBlobBytes = 4096;
constexpr double kSkewEpsilon = 1.1920929e-6;
constexpr double kExtendedEpsilon = 1.1920929e-7;
constexpr double kChecksumTolerance = 1e-5;
constexpr int kIterations = 8;
constexpr const char* kPandriveText =
    "Must call ILaserCalibration::SetPandriveCount() before reading calibration file!";

// A read-only stream buffer over caller-owned bytes.
class CMemoryInput : public std::streambuf
{
public:
    CMemoryInput(const std::uint8_t* bytes, std::size_t length)
    {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes));
        setg(begin, begin, begin + length);
    }

protected:
    pos_type seekoff(off_type offset, std::ios::seekdir direction, std::ios::openmode which) override
    {
        if (!(which & std::ios::in))
        {
            return pos_type(off_type(-1));
        }
        const off_type base = direction == std::ios::beg   ? 0
                              : direction == std::ios::cur ? gptr() - eback()
                                                           : egptr() - eback();
        const off_type target = base + offset;
        if (target < 0 || target > egptr() - eback())
        {
            return pos_type(off_type(-1));
        }
        setg(eback(), eback() + target, egptr());
        return pos_type(target);
    }
    pos_type seekpos(pos_type position, std::ios::openmode which) override
    {
        return seekoff(off_type(position), std::ios::beg, which);
    }
};

// A stream buffer that writes into caller-owned bytes and fails once they are full.
class CMemoryOutput : public std::streambuf
{
public:
    CMemoryOutput(std::uint8_t* bytes, std::size_t length)
    {
        char* begin = reinterpret_cast<char*>(bytes);
        setp(begin, begin + length);
    }
};

// Runs one operation; whatever it raises comes out as a CError with the operation's own text and
// the failure as inner cause.
template <class F> auto Guarded(int line, const char* text, F&& work)
{
    try
    {
        return work();
    }
    catch (...)
    {
        throw WrapCurrentError(kFile, line, text, EComText::Append, EUnknownText::Short);
    }
}
} // namespace

CLaserCalibration::CLaserCalibration()
{
    try
    {
        m_lock = CPlatformFactory::GetSingleton()->CreateInfiniteLock();
        Reset();
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError(kFile, __LINE__, "Unable to construct the laser calibration."));
    }
}

CLaserCalibration::~CLaserCalibration()
{
    try
    {
        Reset();
    }
    catch (...)
    {
        DiscardCurrentError();
    }
}

void CLaserCalibration::Reset()
{
    CLocalLock lock(m_lock.get());
    ResetLocked();
}

void CLaserCalibration::ResetLocked()
{
    for (std::vector<double>& buffer : m_workBuffers)
    {
        std::vector<double>().swap(buffer);
    }
    m_workBuffersReady = false;
    m_workLength = 0;
    m_layout = nullptr;
    FreeMaps();
    m_depth = m_minDepth = m_maxDepth = 0.0;
    m_precision = 0.005;
    m_maxDPI = 500;
    m_filePath.clear();
    m_mapChecksum = -1.0;
    m_calibrationScaling = 1.0;
    m_depthRange = 0;
    m_rangeCode = 0;
    m_width = m_height = m_laserCount = 0;
    m_tailFlag = 0;
    m_tailValue = 8;
    m_modeValues = {};
    m_modeFlags = {};
    m_modeStamps = {};
    m_modeCounts = {};
    m_colorGain.clear();
    m_colorParam2.clear();
    m_colorParam3.clear();
    m_colorExposure.clear();
    m_serialNumber = "-2";
    m_serialIsNumberOnly = false;
    m_header = {};
    const char* serial = m_serialNumber.GetText();
    std::memcpy(m_header.data() + 21, serial, std::min<std::size_t>(std::strlen(serial), 15));
}

void CLaserCalibration::FreeMaps()
{
    m_xMap.reset();
    m_yMap.reset();
}

std::int32_t CLaserCalibration::GetLaserCount()
{
    return m_layout ? m_layout->GetLaserCount() : 0;
}

void CLaserCalibration::GetLaserPlane(CRefPtr<ILaserPlane>& plane, std::int32_t index)
{
    plane = nullptr;
    if (m_layout)
    {
        m_layout->GetPlane(plane, static_cast<std::uint32_t>(index));
    }
}

void CLaserCalibration::GetLaserPlaneById(CRefPtr<ILaserPlane>& plane, std::int32_t laserId)
{
    plane = nullptr;
    if (m_layout)
    {
        m_layout->GetPlaneById(plane, laserId);
    }
}

void CLaserCalibration::GetLaserLayout(CRefPtr<ILaserLayout>& layout)
{
    layout = m_layout;
}

std::int32_t CLaserCalibration::GetDefaultLaser()
{
    return m_defaultLaser;
}

std::int32_t CLaserCalibration::GetRevision()
{
    return m_revision;
}

void CLaserCalibration::GetXYMaps(float*& xMap, float*& yMap)
{
    ComputeXYMaps();
    xMap = m_xMap.get();
    yMap = m_yMap.get();
}

std::int32_t CLaserCalibration::GetSerializedSize()
{
    return CLaserCalibrationRecord::kRevision7Size + CLaserCalibrationRecord::kLaserEntrySize * m_laserCount;
}

void CLaserCalibration::GetImageSize(std::int32_t& width, std::int32_t& height)
{
    width = m_width;
    height = m_height;
}

void CLaserCalibration::SetPandriveCount(std::int32_t stepsPerTurn)
{
    m_pandriveCount = stepsPerTurn;
}

std::int32_t CLaserCalibration::GetPandriveCount()
{
    return m_pandriveCount;
}

bool CLaserCalibration::SerialMatchesScanner(const ISerialNmbr& scanner) const
{
    const char* scannerText = scanner.GetText();
    const char* ownText = m_serialNumber.GetText();
    // Factory and reprocessing set-ups carry "-1" on either side: they are not checked.
    if (std::strcmp(scannerText, "-1") == 0 || std::strcmp(ownText, "-1") == 0)
    {
        return true;
    }
    return HasSerialNumber(scanner);
}

bool CLaserCalibration::HasSerialNumber(const ISerialNmbr& serial) const
{
    // A revision-6 record without its serial text only knows the number of the last five characters.
    if (m_serialIsNumberOnly)
    {
        return serial.ToInt() == m_serialNumber.ToInt();
    }
    // The whole text (two unassigned serial numbers, both starting with '-', never differ).
    return !(m_serialNumber != serial);
}

bool CLaserCalibration::LoadFromFile(const char* path, bool computeMaps, bool skipSerialCheck)
{
    return Guarded(
        __LINE__, "Unable to load the calibration object from file.",
        [&]
        {
            CLocalLock lock(m_lock.get());
            if (m_pandriveCount <= 0)
            {
                throw NewError(nullptr, kFile, __LINE__, "%s", kPandriveText);
            }
            if (!path || !*path)
            {
                throw NewError(nullptr, kFile, __LINE__, "Empty calibration file name!");
            }
            CRefPtr<IPanScanner> scanner = SystemGetCurrentScanner();
            if (!scanner)
            {
                throw NewError(nullptr, kFile, __LINE__, "No Scanner Object in the system.");
            }
            std::ifstream file(NativePath::ResolveCase(path), std::ios::binary);
            if (!file.is_open())
            {
                throw NewError(nullptr, kFile, __LINE__, "Could not open calibration file for reading.");
            }
            if (ReadFromStream(file) == -1)
            {
                return false;
            }
            ISerialNmbr* scannerSerial = scanner->GetSerialNumber();
            VALIDATE_POINTER_VX_v2(scannerSerial, 0);
            if (!skipSerialCheck && !SerialMatchesScanner(*scannerSerial))
            {
                throw NewError(nullptr, kFile, __LINE__,
                               "Serial numbers mismatch (Scanner was #%s, but Calibration is for #%s)",
                               scannerSerial->GetText(), m_serialNumber.GetText());
            }
            if (computeMaps)
            {
                ComputeXYMaps();
            }
            return true;
        });
}

bool CLaserCalibration::LoadFromScanner(std::int32_t depthRange, bool computeMaps)
{
    CLocalLock lock(m_lock.get());
    if (m_pandriveCount <= 0)
    {
        throw NewError(nullptr, kFile, __LINE__, "%s", kPandriveText);
    }
    if (depthRange >= 2)
    {
        throw NewError(nullptr, kFile, __LINE__, "Invalid depth range requested.");
    }
    CRefPtr<IPanScanner> scanner = SystemGetCurrentScanner();
    if (!scanner)
    {
        return false;
    }
    const std::uint8_t* bytes = nullptr;
    const std::int32_t count = scanner->GetCalibrationBlob(depthRange, &bytes);
    if (count <= 0 || count > kMaxBlobBytes || !bytes)
    {
        return false;
    }
    CMemoryInput buffer(bytes, static_cast<std::size_t>(count));
    std::istream stream(&buffer);
    if (ReadFromStream(stream) == -1)
    {
        return false;
    }
    if (computeMaps)
    {
        ComputeXYMaps();
    }
    return true;
}

void CLaserCalibration::SetAllLasersActive(bool all)
{
    if (!m_layout)
    {
        throw NewError<CLaserCalibrationError>(nullptr, kFile, __LINE__,
                                               "Empty layout in calibration object");
    }
    std::vector<bool> active(static_cast<std::size_t>(std::max(0, GetLaserCount())), all);
    if (!all && m_defaultLaser >= 0 && static_cast<std::size_t>(m_defaultLaser) < active.size())
    {
        active[static_cast<std::size_t>(m_defaultLaser)] = true;
    }
    m_layout->SetActiveLasers(active);
}

ISerialNmbr* CLaserCalibration::GetSerialNumber()
{
    return &m_serialNumber;
}

std::int32_t CLaserCalibration::GetRangeCode()
{
    if (m_rangeCode > 0)
    {
        return m_rangeCode;
    }
    return std::fabs(m_depth - 18.0) > std::fabs(m_depth - 7.0) ? 8 : 9;
}

double CLaserCalibration::GetDepth()
{
    return m_depth;
}

double CLaserCalibration::GetMinDepth()
{
    return m_minDepth;
}

double CLaserCalibration::GetMaxDepth()
{
    return m_maxDepth;
}

double CLaserCalibration::GetPrecision()
{
    return m_precision;
}

std::int32_t CLaserCalibration::GetMaxDPI()
{
    return m_maxDPI;
}

const double* CLaserCalibration::GetReferencePoint()
{
    return m_referencePoint.data();
}

const double* CLaserCalibration::GetWorldMatrix()
{
    return m_worldMatrix.data();
}

void CLaserCalibration::GetLaserMatrix(double* matrix, std::int32_t index)
{
    VALIDATE_POINTER_VX_v2(matrix, 1);
    if (index < 0 || index >= m_laserCount || static_cast<std::size_t>(index) >= m_laserMatrices.size())
    {
        throw NewError(nullptr, kFile, __LINE__, "Laser index %d is out of range (%d lasers).", index,
                       m_laserCount);
    }
    std::copy(m_laserMatrices[static_cast<std::size_t>(index)].begin(),
              m_laserMatrices[static_cast<std::size_t>(index)].end(), matrix);
}

const std::vector<ILaserCalibration::CMatrix>& CLaserCalibration::GetLaserMatrices()
{
    return m_laserMatrices;
}

void CLaserCalibration::SetFilePath(const char* path)
{
    m_filePath = path ? path : "";
}

void CLaserCalibration::GetFilePath(std::string& path)
{
    path = m_filePath;
}

std::int32_t CLaserCalibration::GetDepthRange()
{
    return m_depthRange;
}

double CLaserCalibration::GetCalibrationScaling()
{
    return m_calibrationScaling;
}

std::uint8_t CLaserCalibration::GetModeFlag(std::int32_t entry)
{
    if (entry < 0 || entry >= kModeEntries)
    {
        throw NewError(nullptr, kFile, __LINE__, "Mode entry %d is out of range.", entry);
    }
    return m_modeFlags[static_cast<std::size_t>(entry)];
}

std::int32_t CLaserCalibration::GetImagerInfo()
{
    if (m_header[12] <= 2)
    {
        return 0;
    }
    return m_header[m_depth < 10.0 ? 88 : 92];
}

void CLaserCalibration::GetTailFields(std::uint8_t& flag, std::int32_t& value)
{
    flag = m_tailFlag;
    value = m_tailValue;
}

double CLaserCalibration::CameraChecksum() const
{
    double distortion = 0.0;
    for (double k : m_distortion)
    {
        distortion += k;
    }
    return distortion + m_focal[0] + m_focal[1] + m_principal[0] + m_principal[1] + m_skew;
}

bool CLaserCalibration::MapsCurrent() const
{
    return m_xMap && m_yMap && std::fabs(m_mapChecksum - CameraChecksum()) < kChecksumTolerance;
}

bool CLaserCalibration::ComputeXYMaps()
{
    if (m_revision <= 4)
    {
        return false;
    }
    CLocalLock lock(m_lock.get());
    if (MapsCurrent())
    {
        return true;
    }
    FreeMaps();
    m_mapChecksum = 0.0;
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(std::max(0, m_width)) * static_cast<std::uint64_t>(std::max(0, m_height));
    if (pixels == 0 || pixels > UINT32_MAX)
    {
        return false;
    }
    m_xMap.reset(new (std::nothrow) float[pixels]);
    m_yMap.reset(new (std::nothrow) float[pixels]);
    if (!m_xMap || !m_yMap)
    {
        FreeMaps();
        return false;
    }
    const auto width = static_cast<std::size_t>(m_width);
    std::vector<double> u(width);
    std::vector<double> v(width);
    std::vector<double> x(width);
    std::vector<double> y(width);
    for (std::size_t i = 0; i < width; ++i)
    {
        u[i] = static_cast<double>(i);
    }
    const double scale[2] = {1.0, 1.0};
    for (std::int32_t row = 0; row < m_height; ++row)
    {
        ISignalProcessingPrimitives::SetArray(static_cast<double>(row), v.data(), m_width);
        UndistortPoints(u.data(), v.data(), m_width, m_focal.data(), m_principal.data(), m_distortion.data(),
                        0.0, scale, x.data(), y.data());
        const std::size_t offset = width * static_cast<std::size_t>(row);
        ISignalProcessingPrimitives::ConvertBufferFromTypeToType(x.data(), m_xMap.get() + offset, m_width);
        ISignalProcessingPrimitives::ConvertBufferFromTypeToType(y.data(), m_yMap.get() + offset, m_width);
    }
    m_mapChecksum = CameraChecksum();
    return true;
}

bool CLaserCalibration::UndistortPoints(const double* u, const double* v, std::int32_t count,
                                        const double* focal, const double* principal,
                                        const double* distortion, double skew, const double* scale, double* x,
                                        double* y)
{
    if (count <= 0 || !u || !v || !x || !y)
    {
        return false;
    }
    VALIDATE_POINTER_VX_v2(focal, 0);
    VALIDATE_POINTER_VX_v2(principal, 0);
    VALIDATE_POINTER_VX_v2(distortion, 0);
    VALIDATE_POINTER_VX_v2(scale, 0);
    using P = ISignalProcessingPrimitives;
    if (!m_workBuffersReady || m_workLength != count)
    {
        for (std::vector<double>& buffer : m_workBuffers)
        {
            buffer.assign(static_cast<std::size_t>(count), 0.0);
        }
        m_workLength = count;
        m_workBuffersReady = true;
    }
    m_mapChecksum = -1.0;
    const int n = count;
    double* xd = m_workBuffers[0].data();
    double* yd = m_workBuffers[1].data();
    double* r2 = m_workBuffers[2].data();
    double* r4 = m_workBuffers[3].data();
    double* radial = m_workBuffers[4].data();
    double* xy = m_workBuffers[5].data();
    double* x2 = m_workBuffers[6].data();
    double* y2 = m_workBuffers[7].data();
    double* dx = m_workBuffers[8].data();
    double* dy = m_workBuffers[9].data();
    double* term = m_workBuffers[10].data();
    double* rx = m_workBuffers[11].data(); // r² + 2x²
    double* ry = m_workBuffers[12].data(); // r² + 2y²
    double* r6 = m_workBuffers[13].data();
    double* scratch = m_workBuffers[14].data();
    const double k1 = distortion[0], k2 = distortion[1], p1 = distortion[2], p2 = distortion[3];
    const double k3 = distortion[4], k4 = distortion[5], p3 = distortion[6], p4 = distortion[7];

    P::SubValueToArray(u, principal[0], xd, n);
    P::DivValueToArrayInPlace(focal[0], xd, n);
    P::SubValueToArray(v, principal[1], yd, n);
    P::DivValueToArrayInPlace(focal[1], yd, n);
    if (std::fabs(skew) > kSkewEpsilon)
    {
        P::MulValueToArray(yd, skew, term, n);
        P::SubArrayToArray(xd, term, xd, n);
    }
    std::copy_n(xd, n, x);
    std::copy_n(yd, n, y);
    const bool extended = std::fabs(k4) + std::fabs(p3) + std::fabs(p4) > kExtendedEpsilon;
    // out = a·src + out
    auto addScaled = [&](const double* src, double a, double* out)
    {
        P::MulValueToArray(src, a, scratch, n);
        P::AddArrayToArrayInPlace(scratch, out, n);
    };
    for (int iteration = 0; iteration < kIterations; ++iteration)
    {
        P::Square(x, x2, n);
        P::Square(y, y2, n);
        P::AddArrayToArray(x2, y2, r2, n);
        P::Square(r2, r4, n);
        P::MulArrayToArray(r4, r2, r6, n);
        P::MulArrayToArray(x, y, xy, n);
        // radial = 1 + k1·r² + k2·r⁴ + k3·r⁶
        P::SetArray(1.0, radial, n);
        addScaled(r2, k1, radial);
        addScaled(r4, k2, radial);
        addScaled(r6, k3, radial);
        // r² + 2x², r² + 2y²
        P::MulValueToArray(x2, 2.0, rx, n);
        P::AddArrayToArrayInPlace(r2, rx, n);
        P::MulValueToArray(y2, 2.0, ry, n);
        P::AddArrayToArrayInPlace(r2, ry, n);
        // Δx = 2p1·xy + p2·(r² + 2x²), Δy = p1·(r² + 2y²) + 2p2·xy
        P::MulValueToArray(xy, 2.0 * p1, dx, n);
        addScaled(rx, p2, dx);
        P::MulValueToArray(ry, p1, dy, n);
        addScaled(xy, 2.0 * p2, dy);
        if (extended)
        {
            P::Square(r4, term, n);
            addScaled(term, k4, radial);
            // + 2p3·xy·r² + p4·(r² + 2x²)·r², + p3·(r² + 2y²)·r² + 2p4·xy·r²
            P::MulArrayToArray(xy, r2, term, n);
            addScaled(term, 2.0 * p3, dx);
            addScaled(term, 2.0 * p4, dy);
            P::MulArrayToArray(rx, r2, term, n);
            addScaled(term, p4, dx);
            P::MulArrayToArray(ry, r2, term, n);
            addScaled(term, p3, dy);
        }
        P::SubArrayToArray(xd, dx, x, n);
        P::DivArrayToArrayInPlace(radial, x, n);
        P::SubArrayToArray(yd, dy, y, n);
        P::DivArrayToArrayInPlace(radial, y, n);
    }
    if (std::fabs(scale[0] - 1.0) > kSkewEpsilon)
    {
        P::MulValueToArrayInPlace(scale[0], x, n);
    }
    if (std::fabs(scale[1] - 1.0) > kSkewEpsilon)
    {
        P::MulValueToArrayInPlace(scale[1], y, n);
    }
    return true;
}

bool CLaserCalibration::GetCameraModel(double& fx, double& fy, double& cx, double& cy, double* distortion,
                                       double& skew)
{
    if (m_revision < 5 || !distortion)
    {
        return false;
    }
    fx = m_focal[0];
    fy = m_focal[1];
    cx = m_principal[0];
    cy = m_principal[1];
    std::copy(m_distortion.begin(), m_distortion.end(), distortion);
    skew = m_skew;
    return true;
}

void CLaserCalibration::PixelToNormalized(double u, double v, double& x, double& y)
{
    u = std::clamp(u, 0.0, static_cast<double>(std::max(0, m_width - 1)));
    v = std::clamp(v, 0.0, static_cast<double>(std::max(0, m_height - 1)));
    if (MapsCurrent())
    {
        const auto column = static_cast<std::size_t>(std::trunc(u + 0.5));
        const auto row = static_cast<std::size_t>(std::trunc(v + 0.5));
        const std::size_t i = static_cast<std::size_t>(m_width) * row + column;
        x = m_xMap[i];
        y = m_yMap[i];
        return;
    }
    x = (u - m_principal[0]) / m_focal[0];
    y = (v - m_principal[1]) / m_focal[1];
}

void CLaserCalibration::Get2DColorMaps(CFilterMap& gain, CFilterMap& param2, CFilterMap& param3,
                                       CFilterMap& exposure)
{
    Guarded(__LINE__, "Error retrieving 2D color maps from calibration.",
            [&]
            {
                gain = m_colorGain;
                param2 = m_colorParam2;
                param3 = m_colorParam3;
                exposure = m_colorExposure;
            });
}

void CLaserCalibration::Get2DColorMapsPlusExposure(CFilterMap& gain, CFilterMap& param2, CFilterMap& param3,
                                                   CFilterMap& exposure, float& filterlessExposure)
{
    Guarded(__LINE__, "Error retrieving 2D color maps plus exposure.",
            [&]
            {
                Get2DColorMaps(gain, param2, param3, exposure);
                filterlessExposure = exposure[0];
            });
}

void CLaserCalibration::Get3DExposureScale(float& scale)
{
    scale = m_exposure3DScale;
}

bool CLaserCalibration::ReadFromBuffer(const std::uint8_t* bytes, std::int32_t length)
{
    return Guarded(__LINE__, "Error reading calibration from memory blob.",
                   [&]
                   {
                       VALIDATE_POINTER_VX_v2(bytes, 0);
                       CMemoryInput buffer(bytes, static_cast<std::size_t>(std::max(0, length)));
                       std::istream stream(&buffer);
                       return ReadFromStream(stream) != -1;
                   });
}

std::int32_t CLaserCalibration::ReadFromStream(std::istream& stream)
{
    return Guarded(__LINE__, "Error reading calibration from stream.",
                   [&] { return CLaserCalibrationRecord::Read(*this, stream); });
}

bool CLaserCalibration::WriteToBuffer(std::uint8_t* bytes, std::int32_t length)
{
    return Guarded(__LINE__, "Error writing current version of calibration to buffer.",
                   [&]
                   {
                       return Guarded(__LINE__, "Error writing calibration to memory blob.",
                                      [&]
                                      {
                                          VALIDATE_POINTER_VX_v2(bytes, 1);
                                          CMemoryOutput buffer(bytes,
                                                               static_cast<std::size_t>(std::max(0, length)));
                                          std::ostream stream(&buffer);
                                          return WriteToStreamVersion(stream, kLatestRevision) != -1;
                                      });
                   });
}

std::int32_t CLaserCalibration::WriteToStream(std::ostream& stream)
{
    return Guarded(__LINE__, "Error writing current version of calibration file.",
                   [&] { return WriteToStreamVersion(stream, kLatestRevision); });
}

std::int32_t CLaserCalibration::GetLatestRevision()
{
    return kLatestRevision;
}

std::int32_t CLaserCalibration::WriteToStreamVersion(std::ostream& stream, std::int32_t revision)
{
    return Guarded(__LINE__, "Error writing latest version of calibration file.",
                   [&] { return CLaserCalibrationRecord::Write(*this, stream, revision); });
}

void CLaserCalibration::BuildLayout(const std::vector<std::array<double, 9>>& planes, bool evenWithoutLasers)
{
    if (planes.empty() && !evenWithoutLasers)
    {
        return;
    }
    CRefPtr<ILaserLayout> layout = CreateLaserLayout();
    VALIDATE_POINTER_VX_v2(layout.Get(), 1);
    std::vector<CRefPtr<ILaserPlane>> built;
    built.reserve(planes.size());
    for (std::size_t j = 0; j < planes.size(); ++j)
    {
        CRefPtr<ILaserPlane> plane = CreateLaserPlane();
        VALIDATE_POINTER_VX_v2(plane.Get(), 1);
        const std::array<double, 9>& p = planes[j];
        const double dirA[4] = {p[0], p[1], p[2], 0.0};
        const double dirB[4] = {p[3], p[4], p[5], 0.0};
        const double point[4] = {p[6], p[7], p[8], 1.0};
        plane->SetPandriveCount(m_pandriveCount);
        plane->SetGeometry(dirA, dirA, dirB, dirB, point, point, m_worldMatrix.data(),
                           m_laserMatrices[j].data());
        plane->SetIndex(static_cast<std::int32_t>(j));
        built.push_back(plane);
    }
    layout->SetPlanes(built);
    m_layout = layout;
}

void CLaserCalibration::SaveToFile(const char* path, std::int32_t revision)
{
    Guarded(__LINE__, "Unable to save the calibration object to file.",
            [&]
            {
                if (!path || !*path)
                {
                    throw NewError(nullptr, kFile, __LINE__, "Empty calibration file name!");
                }
                std::ostringstream record;
                const std::int32_t size = WriteToStreamVersion(record, revision);
                const std::string bytes = record.str();
                CReplacementFile file(NativePath::Normalize(path));
                int result = file.Create();
                for (std::size_t done = 0; result == 0 && done < bytes.size();)
                {
                    const ssize_t written =
                        ::write(file.GetDescriptor(), bytes.data() + done, bytes.size() - done);
                    if (written < 0 && errno == EINTR)
                    {
                        continue;
                    }
                    result = written < 0 ? errno : written == 0 ? EIO : 0;
                    done += written > 0 ? static_cast<std::size_t>(written) : 0;
                }
                if (result == 0)
                {
                    result = file.Commit();
                }
                else
                {
                    file.Discard();
                }
                if (result != 0)
                {
                    throw NewError(nullptr, kFile, __LINE__,
                                   "Could not write the calibration file %s (%d bytes). Error: %x", path,
                                   size, static_cast<unsigned>(result));
                }
            });
}

std::string CLaserCalibration::MakeFileName(const char* folder, std::int32_t serial, std::int32_t depthInches,
                                            std::int32_t revision)
{
    std::string name = NativePath::Normalize(folder);
    if (!name.empty() && name.back() != '/')
    {
        name += '/';
    }
    return name + FormatText("Calibration_Scanner_%d_%dinch_ver%d.laser", serial, depthInches, revision);
}
