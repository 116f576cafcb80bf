#include "components/vxmodel/CShadingFieldRemoval.h"

#include "components/vxmodel/CMarkerList.h"
#include "components/vxmodel/IScan.h"
#include "dataprocessing/textureprocessing/LaserCalibration.h"
#include "framework/scan_framework/scanappframework/Matrix.h"
#include "shared/imaging/IImageProcessingPrimitives.h"
#include "shared/imaging/ISignalProcessingPrimitives.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
constexpr const char* kSourceFile = "ShadingFieldRemoval";

constexpr const char* kWrongStep = "Wrong data step given by Scan Model in ComputeShadingField()";
constexpr const char* kNoFieldImage = "Out of memory allocating SFR image";
constexpr const char* kNoWorkImage = "Out of memory allocating SFR image 2";
constexpr const char* kNoField = "NULL SFR matrix in CShadingFieldRemoval::NormalizeSFR().";
constexpr const char* kNotComputed = "SFR not computed before attempting to correct image";
constexpr const char* kNotPlanar = "Could not convert input image to SFR. It might be NULL.";
constexpr const char* kSizeMismatch = "Image size mismatch in SFR.";

// The diffuse lights' place around the camera, in inches: the columns run from 151.2 mm to 10.5 mm
// beside the camera, 105 mm above and 50 mm below it, 45.1 mm in front of its centre.
constexpr double kColumnStart = 5.952755905511811;
constexpr double kColumnEnd = 0.4133858267716536;
constexpr double kUpperColumn = 4.133858267716536;
constexpr double kLowerColumn = 1.968503937007874;
constexpr double kDepthOffset = 1.7755905511811025;
constexpr float kEndWeight = 1.25f;

// Samples lie about this many texture pixels apart.
constexpr std::int64_t kSampleSpacing = 6;
constexpr float kUnsampled = -1.0f;
constexpr float kFieldFloor = 0.4f;
constexpr float kNormalizeShare = 0.95f;

// The camera's fall-off, c0 + c1 X + c2 Y + c3 X^2 + c4 Y^2 over the full camera image, for depths
// nearer 18 inches and for the others.
using Gains = std::array<double, 5>;
constexpr Gains kFarGains = {0.33474335344073, 0.00050062955227, 0.00082700963637, -3.4290398e-07,
                             -3.5879615e-07};
constexpr Gains kNearGains = {0.4684736653771, 0.00045779509068, 0.00064045804367, -3.5193977e-07,
                              -2.7624253e-07};

// The primitives take lengths as int, and one buffer holds at most kMaxBufferBytes.
bool FitsOneBuffer(std::int64_t width, std::int64_t height, std::int64_t elementBytes)
{
    return width > 0 && height > 0 && width <= std::numeric_limits<int>::max() &&
           width * height <=
               static_cast<std::int64_t>(ISignalProcessingPrimitives::kMaxBufferBytes) / elementBytes;
}

[[noreturn]] void Raise(const char* message)
{
    throw NewError<CSFRError>(nullptr, kSourceFile, __LINE__, "%s", message);
}

// An 8-bit image of separate planes, or null.
CPlanarRGBImage<std::uint8_t>* AsPlanar(IImage<std::uint8_t>* image)
{
    auto* planar = dynamic_cast<CPlanarRGBImage<std::uint8_t>*>(image);
    return planar && !planar->IsInterlaced() ? planar : nullptr;
}

// Row y of a float plane with the given pitch in bytes.
float* RowOf(float* plane, std::size_t pitch, std::uint32_t y)
{
    return reinterpret_cast<float*>(reinterpret_cast<std::uint8_t*>(plane) + y * pitch);
}

// Divides every row of every plane by the row of divisors that divisorsOf(y) gives; results are
// truncated toward zero and saturated.
template <class Divisors> void DividePlanes(CPlanarRGBImage<std::uint8_t>& image, Divisors divisorsOf)
{
    const int width = static_cast<int>(image.GetWidth());
    const std::size_t pitch = image.GetPitch();
    std::vector<float> row(static_cast<std::size_t>(width));
    for (std::uint32_t y = 0; y < image.GetHeight(); ++y)
    {
        const float* divisors = divisorsOf(y);
        for (std::uint32_t plane = 0; plane < image.GetChannelCount(); ++plane)
        {
            std::uint8_t* data = image.GetPlane(plane);
            if (!data)
            {
                Raise(kNotPlanar);
            }
            std::uint8_t* line = data + y * pitch;
            ISignalProcessingPrimitives::ConvertBufferFromTypeToType(line, row.data(), width);
            ISignalProcessingPrimitives::DivArrayToArrayInPlace(divisors, row.data(), width);
            ISignalProcessingPrimitives::ConvertBufferFromTypeToType(row.data(), line, width, 0, 0);
        }
    }
}

double Dot(const CShadingFieldRemoval::Position& a, const float n[3])
{
    return a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
}

// The vector scaled to unit length; one of at most 10 DBL_EPSILON is kept as it is.
CShadingFieldRemoval::Position Unit(const CShadingFieldRemoval::Position& p)
{
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (length <= 10 * DBL_EPSILON)
    {
        return p;
    }
    return {p[0] / length, p[1] / length, p[2] / length, 0.0};
}

// Gives the scan's mesh back on every way out once it was loaded.
class CTopologyHold
{
public:
    explicit CTopologyHold(CShadingFieldRemoval::ISurface& surface) : m_surface(surface)
    {
        m_loaded = surface.LoadTopology(1) == S_OK;
    }
    CTopologyHold(const CTopologyHold&) = delete;
    CTopologyHold& operator=(const CTopologyHold&) = delete;
    ~CTopologyHold() { Release(); }
    void Release()
    {
        if (m_loaded)
        {
            m_loaded = false;
            m_surface.UnloadTopology(0);
        }
    }

private:
    CShadingFieldRemoval::ISurface& m_surface;
    bool m_loaded = false;
};

// The scan's own methods answer the field's questions.
class CScanSurface final : public CShadingFieldRemoval::ISurface
{
public:
    explicit CScanSurface(IScan& scan) : m_scan(scan) {}
    HRESULT get_Width(LONG* pWidth) override { return m_scan.get_Width(pWidth); }
    HRESULT get_Height(LONG* pHeight) override { return m_scan.get_Height(pHeight); }
    HRESULT LoadTopology(LONG bLUT) override { return m_scan.LoadTopology(bLUT); }
    HRESULT UnloadTopology(LONG bWrite) override { return m_scan.UnloadTopology(bWrite); }
    HRESULT GetMatrixDimensions(LONG* pWidth, LONG* pHeight, LONG* pLeft, LONG* pRight, LONG* pTop,
                                LONG* pBottom, LONG* pUStep, LONG* pVStep) override
    {
        return m_scan.GetMatrixDimensions(pWidth, pHeight, pLeft, pRight, pTop, pBottom, pUStep, pVStep);
    }
    HRESULT NormalT(float tu, float tv, float normal[3]) override
    {
        VXVector n{};
        const HRESULT hr = m_scan.get_NormalT(tu, tv, &n);
        CopyVector(n, normal);
        return hr;
    }
    HRESULT EvaluateT(float tu, float tv, float point[3], float normal[3]) override
    {
        VXPoint p{};
        VXVector n{};
        const HRESULT hr = m_scan.EvaluateT(tu, tv, &p, &n);
        point[0] = p.x;
        point[1] = p.y;
        point[2] = p.z;
        CopyVector(n, normal);
        return hr;
    }

private:
    static void CopyVector(const VXVector& v, float out[3])
    {
        out[0] = v.i;
        out[1] = v.j;
        out[2] = v.k;
    }

    IScan& m_scan;
};
} // namespace

CShadingFieldRemoval::CShadingFieldRemoval()
{
    const Position origin = {0.0, 0.0, 0.0, 0.0};
    const float weight = 1.0f;
    const std::int32_t type = kDirectionalLight;
    SetLights(&origin, &weight, &type, 1);
}

CShadingFieldRemoval::~CShadingFieldRemoval() = default;

void CShadingFieldRemoval::Reset()
{
    m_lightCount = 0;
    m_positions.clear();
    m_directions.clear();
    m_weights.clear();
    m_types.clear();
    m_field = nullptr;
    m_bComputed = false;
    m_smoothingLevel = 0;
    m_bAllDirectional = true;
}

void CShadingFieldRemoval::SetIntensity(float intensity)
{
    m_intensity = intensity;
}

void CShadingFieldRemoval::SetLightsFromCalibration(ILaserCalibration* calibration,
                                                    std::uint32_t lightsPerColumn)
{
    auto* laserCalibration = dynamic_cast<CLaserCalibration*>(calibration);
    if (!laserCalibration)
    {
        throw NewError<CSFRError>(nullptr, kSourceFile, __LINE__,
                                  "No laser calibration to place the lights by.");
    }
    // The calibration keeps its matrices row by row for column vectors: the camera's translation is
    // the last column, elements 3, 7 and 11.
    const double* camera = laserCalibration->GetWorldMatrix();
    SetLightsAroundCamera(camera[3], camera[7], camera[11], lightsPerColumn);
}

void CShadingFieldRemoval::SetLightsAroundCamera(double cx, double cy, double cz,
                                                 std::uint32_t lightsPerColumn)
{
    if (lightsPerColumn < 2)
    {
        throw NewError<CSFRError>(nullptr, kSourceFile, __LINE__,
                                  "At least 2 lights per column are needed, not %u.", lightsPerColumn);
    }
    const std::uint32_t n = lightsPerColumn;
    const double step = ((cy - kColumnEnd) - (cy - kColumnStart)) / (n - 1);
    std::vector<Position> positions(2 * static_cast<std::size_t>(n));
    std::vector<float> weights(positions.size());
    const std::vector<std::int32_t> types(positions.size(), kPointLight);
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const double a = cy - kColumnStart + i * step;
        positions[i] = {a, kUpperColumn - cx + 1, cz - kDepthOffset, 0.0};
        positions[n + i] = {a, -cx - kLowerColumn - 1, cz - kDepthOffset, 0.0};
        weights[i] = weights[n + i] = (i == 0 || i == n - 1) ? kEndWeight : 1.0f;
    }
    SetLights(positions.data(), weights.data(), types.data(), 2 * n);
}

void CShadingFieldRemoval::SetLights(const Position* positions, const float* weights,
                                     const std::int32_t* types, std::uint32_t count)
{
    if (count > 0 && (!positions || !weights || !types))
    {
        throw NewError<CSFRError>(nullptr, kSourceFile, __LINE__, "No lights given for %u lights.", count);
    }
    m_positions.assign(count, Position{});
    m_directions.assign(count, Position{});
    m_weights.assign(weights, weights + count);
    m_types.assign(types, types + count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        m_positions[i] = {positions[i][0], positions[i][1], positions[i][2], 0.0};
        m_directions[i] = Unit(m_positions[i]);
    }
    m_lightCount = count;
    m_bAllDirectional =
        std::all_of(m_types.begin(), m_types.end(), [](std::int32_t t) { return t == kDirectionalLight; });
    m_bComputed = false;
}

int CShadingFieldRemoval::SmoothingPasses(std::int32_t smoothingLevel, std::int32_t largerStep)
{
    // A level below 0 is outside the filter's range: it smooths as level 0 does instead of running a
    // count of convolutions that grows with the level.
    const std::int32_t level = std::max(smoothingLevel, 0);
    int passes = std::max((7 - level) / 2, 0);
    if (passes > 0 && largerStep == 1 && level <= 1)
    {
        ++passes;
    }
    return passes;
}

bool CShadingFieldRemoval::ComputeShadingField(IScan* scan)
{
    if (!scan)
    {
        m_bComputed = true;
        return false;
    }
    CScanSurface surface(*scan);
    return ComputeShadingField(surface);
}

bool CShadingFieldRemoval::ComputeShadingField(ISurface& surface)
{
    m_bComputed = true;
    LONG width = 0, height = 0;
    if (FAILED(surface.get_Width(&width)) || FAILED(surface.get_Height(&height)) || width <= 0 || height <= 0)
    {
        return false;
    }

    CTopologyHold topology(surface);
    LONG matrixWidth = 0, matrixHeight = 0, left = 0, right = 0, top = 0, bottom = 0, du = 0, dv = 0;
    if (FAILED(surface.GetMatrixDimensions(&matrixWidth, &matrixHeight, &left, &right, &top, &bottom, &du,
                                           &dv)) ||
        du <= 0 || dv <= 0 || left < 0 || right < 0 || top < 0 || bottom < 0)
    {
        return false;
    }
    if (static_cast<std::int64_t>(right) - left < du || static_cast<std::int64_t>(bottom) - top < dv)
    {
        Raise(kWrongStep);
    }
    // The field has the texture's size: a matrix area reaching past the texture is sampled only
    // where it covers it.
    if (left >= width || top >= height)
    {
        return false;
    }
    right = std::min(right, width - 1);
    bottom = std::min(bottom, height - 1);

    if (!FitsOneBuffer(width, height, sizeof(float)))
    {
        Raise(kNoFieldImage);
    }
    CRefPtr<CPlanarRGBImage<float>> field =
        new CPlanarRGBImage<float>(1, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (!field->GetPlane(0))
    {
        Raise(kNoFieldImage);
    }
    field->SetImageToValue(kUnsampled);
    m_field = field;
    const SFieldGrid grid = {left,
                             right,
                             top,
                             bottom,
                             du * std::max<std::int64_t>(1, kSampleSpacing / du),
                             dv * std::max<std::int64_t>(1, kSampleSpacing / dv)};

    SampleLighting(surface, grid);
    topology.Release();
    SmoothSamples(grid, std::max(du, dv));
    FillBetweenSamples(grid);

    if (!NormalizeSFR())
    {
        return false;
    }
    IImageProcessingPrimitives::MirrorImage(field->GetPlane(0), static_cast<int>(field->GetPitch()), width,
                                            height, IImageProcessingPrimitives::kAxisHorizontal);
    return true;
}

float& CShadingFieldRemoval::FieldAt(std::int64_t u, std::int64_t v)
{
    return RowOf(m_field->GetPlane(0), m_field->GetPitch(), static_cast<std::uint32_t>(v))[u];
}

void CShadingFieldRemoval::SampleLighting(ISurface& surface, const SFieldGrid& grid)
{
    for (std::int64_t v = grid.top; v <= grid.bottom; v += grid.stepV)
    {
        for (std::int64_t u = grid.left; u <= grid.right; u += grid.stepU)
        {
            float normal[3] = {};
            double sum = 0.0;
            if (m_bAllDirectional)
            {
                if (surface.NormalT(static_cast<float>(u), static_cast<float>(v), normal) != S_OK)
                {
                    continue;
                }
                for (std::uint32_t k = 0; k < m_lightCount; ++k)
                {
                    sum += m_weights[k] * Dot(m_directions[k], normal);
                }
            }
            else
            {
                float point[3] = {};
                if (surface.EvaluateT(static_cast<float>(u), static_cast<float>(v), point, normal) != S_OK)
                {
                    continue;
                }
                for (std::uint32_t k = 0; k < m_lightCount; ++k)
                {
                    const Position& p = m_positions[k];
                    const double c =
                        m_types[k] == kPointLight
                            ? Dot(Unit({p[0] - point[0], p[1] - point[1], p[2] - point[2], 0.0}), normal)
                            : Dot(m_directions[k], normal);
                    sum += std::max(0.0, m_weights[k] * c);
                }
            }
            // A normal or point that is not a number leaves the sample unmade.
            if (std::isfinite(sum))
            {
                FieldAt(u, v) = static_cast<float>(sum);
            }
        }
    }
}

void CShadingFieldRemoval::SmoothSamples(const SFieldGrid& grid, std::int32_t largerStep)
{
    const std::int64_t samplesU = (grid.right - grid.left) / grid.stepU + 1;
    const std::int64_t samplesV = (grid.bottom - grid.top) / grid.stepV + 1;
    const int passes = SmoothingPasses(m_smoothingLevel, largerStep);
    if (samplesU <= 6 || samplesV <= 6 || passes <= 0)
    {
        return;
    }
    CMatrix<float, 1, 0> samples(static_cast<int>(samplesU), static_cast<int>(samplesV), 2, true, FLT_MAX);
    if (samples.IsEmpty())
    {
        Raise(kNoFieldImage);
    }
    samples.FillNull();
    for (int y = 0; y < samplesV; ++y)
    {
        for (int x = 0; x < samplesU; ++x)
        {
            const float value = FieldAt(grid.left + x * grid.stepU, grid.top + y * grid.stepV);
            if (value != kUnsampled)
            {
                samples.Set(x, y, 0, value);
            }
        }
    }
    samples.Convolve(3, 3, 0.5, 0.5, passes);
    for (int y = 0; y < samplesV; ++y)
    {
        for (int x = 0; x < samplesU; ++x)
        {
            if (!samples.IsNull(x, y, 0))
            {
                FieldAt(grid.left + x * grid.stepU, grid.top + y * grid.stepV) = samples.GetAt(x, y, 0);
            }
        }
    }
}

void CShadingFieldRemoval::FillBetweenSamples(const SFieldGrid& grid)
{
    // Each block fills its pixels up to the next sample row and column; the blocks that end on the
    // area's last row or column fill that too, so the whole area is covered. A block of no height
    // or width then only remains where the area is one sample high or wide.
    for (std::int64_t v = grid.top; v <= grid.bottom; v += grid.stepV)
    {
        const std::int64_t vb = std::min(grid.bottom, v + grid.stepV);
        if (vb == v && v != grid.top)
        {
            continue;
        }
        const std::int64_t rows = vb - v + (vb == grid.bottom ? 1 : 0);
        for (std::int64_t u = grid.left; u <= grid.right; u += grid.stepU)
        {
            const std::int64_t ub = std::min(grid.right, u + grid.stepU);
            if (ub == u && u != grid.left)
            {
                continue;
            }
            const std::int64_t columns = ub - u + (ub == grid.right ? 1 : 0);
            float corners[4] = {FieldAt(u, v), FieldAt(ub, v), FieldAt(u, vb), FieldAt(ub, vb)};
            float known = 0.0f;
            int knownCount = 0;
            for (float c : corners)
            {
                if (c != kUnsampled)
                {
                    known += c;
                    ++knownCount;
                }
            }
            if (knownCount == 0)
            {
                continue;
            }
            for (float& c : corners)
            {
                if (c == kUnsampled)
                {
                    c = known / static_cast<float>(knownCount);
                }
            }
            const auto [tl, tr, bl, br] = corners;
            for (std::int64_t j = 0; j < rows; ++j)
            {
                const float t = vb > v ? static_cast<float>(j) / static_cast<float>(vb - v) : 0.0f;
                for (std::int64_t k = 0; k < columns; ++k)
                {
                    const float s = ub > u ? static_cast<float>(k) / static_cast<float>(ub - u) : 0.0f;
                    FieldAt(u + k, v + j) = (1 - t) * ((1 - s) * tl + s * tr) + t * ((1 - s) * bl + s * br);
                }
            }
        }
    }
}

bool CShadingFieldRemoval::NormalizeSFR()
{
    if (!m_field || !m_field->GetPlane(0))
    {
        Raise(kNoField);
    }
    const int width = static_cast<int>(m_field->GetWidth());
    const std::uint32_t height = m_field->GetHeight();
    float* const plane = m_field->GetPlane(0);
    const std::size_t pitch = m_field->GetPitch();

    float largest = -FLT_MAX;
    for (std::uint32_t y = 0; y < height; ++y)
    {
        float rowLargest = 0.0f;
        int index = 0;
        ISignalProcessingPrimitives::MaxIndex(RowOf(plane, pitch, y), width, &rowLargest, &index);
        largest = std::max(largest, rowLargest);
    }
    if (!(largest >= FLT_EPSILON))
    {
        return false;
    }
    for (std::uint32_t y = 0; y < height; ++y)
    {
        float* values = RowOf(plane, pitch, y);
        ISignalProcessingPrimitives::DivValueToArrayInPlace(largest * kNormalizeShare, values, width);
        // Unsampled pixels are left as they are.
        ISignalProcessingPrimitives::Threshold_LT_Value_InPlace(values, width, 0.0f, 1.0f);
        ISignalProcessingPrimitives::Threshold_LT_InPlace(values, width, kFieldFloor);
        ISignalProcessingPrimitives::Threshold_GT_InPlace(values, width, 1.0f);
    }
    return true;
}

void CShadingFieldRemoval::CorrectImage(IImage<std::uint8_t>* image)
{
    CPlanarRGBImage<std::uint8_t>* planar = AsPlanar(image);
    if (!planar || planar->GetWidth() == 0 || planar->GetHeight() == 0)
    {
        Raise(kNotPlanar);
    }
    if (!m_bComputed)
    {
        Raise(kNotComputed);
    }
    if (!m_field || !m_field->GetPlane(0))
    {
        Raise(kNoField);
    }
    const std::uint32_t width = planar->GetWidth();
    const std::uint32_t height = planar->GetHeight();
    if (!FitsOneBuffer(width, height, sizeof(float)))
    {
        Raise(kNoWorkImage);
    }
    // The field is resampled into a work image of the image's size; the field itself stays as made,
    // so a second image is corrected from the same field.
    CRefPtr<CPlanarRGBImage<float>> resized = new CPlanarRGBImage<float>(1, width, height);
    float* const divisors = resized->GetPlane(0);
    if (!divisors)
    {
        Raise(kNoWorkImage);
    }
    if (resized->GetWidth() != width || resized->GetHeight() != height)
    {
        Raise(kSizeMismatch);
    }
    const int fieldWidth = static_cast<int>(m_field->GetWidth());
    const int fieldHeight = static_cast<int>(m_field->GetHeight());
    IImageProcessingPrimitives::ResizeImage(
        m_field->GetPlane(0), fieldWidth, fieldHeight, static_cast<int>(m_field->GetPitch()),
        SPrimitivesRect{0, 0, fieldWidth, fieldHeight}, divisors, static_cast<int>(resized->GetPitch()),
        static_cast<int>(width), static_cast<int>(height), static_cast<double>(width) / fieldWidth,
        static_cast<double>(height) / fieldHeight, IImageProcessingPrimitives::kInterpolationCubic);
    // Cubic resampling overshoots at steps of the field; the field's limits hold for the divisors too.
    const std::size_t pitch = resized->GetPitch();
    for (std::uint32_t y = 0; y < height; ++y)
    {
        ISignalProcessingPrimitives::Threshold_LT_InPlace(RowOf(divisors, pitch, y), static_cast<int>(width),
                                                          kFieldFloor);
        ISignalProcessingPrimitives::Threshold_GT_InPlace(RowOf(divisors, pitch, y), static_cast<int>(width),
                                                          1.0f);
    }
    DividePlanes(*planar, [&](std::uint32_t y) { return RowOf(divisors, pitch, y); });
}

void CShadingFieldRemoval::RemoveVerticalVariations(IImage<std::uint8_t>* image, double nominalDepth,
                                                    std::int32_t cropColumn, std::int32_t cropRow)
{
    CPlanarRGBImage<std::uint8_t>* planar = AsPlanar(image);
    if (!planar || planar->GetWidth() == 0 || planar->GetHeight() == 0 ||
        !FitsOneBuffer(planar->GetWidth(), 1, sizeof(float)))
    {
        return;
    }
    m_nominalDepth = static_cast<float>(nominalDepth);
    const Gains& c = std::fabs(nominalDepth - 7) > std::fabs(nominalDepth - 18) ? kFarGains : kNearGains;
    std::vector<float> gains(planar->GetWidth());
    DividePlanes(*planar,
                 [&](std::uint32_t y)
                 {
                     const double rowY = static_cast<double>(cropRow) + y;
                     for (std::size_t x = 0; x < gains.size(); ++x)
                     {
                         const double columnX = static_cast<double>(cropColumn) + static_cast<double>(x);
                         gains[x] = static_cast<float>(c[0] + c[1] * columnX + c[2] * rowY +
                                                       c[3] * columnX * columnX + c[4] * rowY * rowY);
                     }
                     return gains.data();
                 });
}

void CShadingFieldRemoval::SetSmoothingLevel(std::int32_t level)
{
    m_smoothingLevel = level;
}
