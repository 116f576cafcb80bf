#include "dataprocessing/textureprocessing/testsupport/SyntheticSweep.h"

#include "device/ZoranUSB2ScanlineHeader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

namespace synthetic
{
namespace
{
constexpr int kBisections = 50;
// Pan angles a moving exposure is rendered at: the stripe moves well under a pixel between two.
constexpr int kExposureSlices = 4;
// Inches: far below anything a pixel resolves, far above what 50 bisections leave.
constexpr double kOnSheet = 1e-7;
constexpr double kFullScale = 255.0;
constexpr std::int32_t kRedColorId = 7;

// Colour of mosaic site (column, row) under encoding 3 (B G / G R): 0 red, 1 green, 2 blue.
int SiteColour(std::int32_t column, std::int32_t row)
{
    const bool oddRow = (row & 1) != 0;
    const bool oddColumn = (column & 1) != 0;
    if (oddRow && oddColumn)
    {
        return 0;
    }
    return oddRow == oddColumn ? 2 : 1;
}

// The share of a Gaussian of unit peak over [a, b].
double GaussianOver(double a, double b, double centre, double sigma)
{
    const double s = sigma * std::sqrt(2.0);
    return 0.5 * sigma * std::sqrt(2.0 * M_PI) * (std::erf((b - centre) / s) - std::erf((a - centre) / s));
}
} // namespace

CSurface PlaneSurface(double depth)
{
    return [depth](const Eigen::Vector3d& ray) { return ray.z() > 0.0 ? depth / ray.z() : 0.0; };
}

CSurface SphereSurface(const Eigen::Vector3d& centre, double radius)
{
    return [centre, radius](const Eigen::Vector3d& ray)
    {
        const double along = ray.dot(centre);
        const double disc = along * along - centre.squaredNorm() + radius * radius;
        return disc < 0.0 ? 0.0 : along - std::sqrt(disc);
    };
}

CSurface StepSurface(double nearDepth, double farDepth, double edgeY)
{
    return [=](const Eigen::Vector3d& ray)
    {
        if (ray.z() <= 0.0)
        {
            return 0.0;
        }
        return (ray.y() / ray.z() * nearDepth < edgeY ? nearDepth : farDepth) / ray.z();
    };
}

CSyntheticSweep::CSyntheticSweep(const CSyntheticCalibration& scanner, CSurface surface, SSweepLook look)
    : m_scanner(scanner), m_surface(std::move(surface)), m_look(look)
{
    // What every pixel centre sees does not change with the pan angle: found once, a frame's
    // stripe costs only the search along each row.
    m_points.reserve(static_cast<std::size_t>(scanner.m_width) * static_cast<std::size_t>(scanner.m_height));
    for (std::int32_t row = 0; row < scanner.m_height; ++row)
    {
        for (std::int32_t column = 0; column < scanner.m_width; ++column)
        {
            const Eigen::Vector3d ray = scanner.PixelRay(column, row).normalized();
            const double t = m_surface(ray);
            m_points.push_back(t > 0.0 ? Eigen::Vector4d(t * ray.x(), t * ray.y(), t * ray.z(), 1.0)
                                       : Eigen::Vector4d::Zero());
        }
    }
}

bool CSyntheticSweep::SheetDistance(const Eigen::Vector4d& sheet, double u, double v, double& distance) const
{
    const Eigen::Vector3d ray = m_scanner.PixelRay(u, v).normalized();
    const double t = m_surface(ray);
    if (t <= 0.0)
    {
        return false;
    }
    distance = sheet.head<3>().dot(t * ray) + sheet.w();
    return true;
}

std::vector<double> CSyntheticSweep::StripeColumns(std::int32_t laser, double angle) const
{
    const Eigen::Vector4d sheet = m_scanner.LaserPlane(laser, angle);
    std::vector<double> columns(static_cast<std::size_t>(m_scanner.m_height), kNoStripe);
    for (std::int32_t row = 0; row < m_scanner.m_height; ++row)
    {
        // The first sign change of the sheet's distance along the row, then bisection inside it.
        double previous = 0.0;
        bool havePrevious = false;
        for (std::int32_t column = 0; column < m_scanner.m_width; ++column)
        {
            const Eigen::Vector4d& point =
                m_points[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_scanner.m_width) +
                         static_cast<std::size_t>(column)];
            if (point.w() == 0.0)
            {
                havePrevious = false;
                continue;
            }
            const double distance = sheet.dot(point);
            if (havePrevious && (previous < 0.0) != (distance < 0.0))
            {
                double low = column - 1.0;
                double high = column;
                const bool lowNegative = previous < 0.0;
                for (int i = 0; i < kBisections; ++i)
                {
                    const double middle = 0.5 * (low + high);
                    double d = 0.0;
                    if (!SheetDistance(sheet, middle, row, d))
                    {
                        break;
                    }
                    ((d < 0.0) == lowNegative ? low : high) = middle;
                }
                // A jump of the surface (a step's edge) changes the sign too, off the sheet.
                double d = 0.0;
                if (SheetDistance(sheet, 0.5 * (low + high), row, d) && std::fabs(d) < kOnSheet)
                {
                    columns[static_cast<std::size_t>(row)] = 0.5 * (low + high);
                    break;
                }
            }
            previous = distance;
            havePrevious = true;
        }
    }
    return columns;
}

Eigen::Vector3d CSyntheticSweep::SurfacePoint(double column, double row) const
{
    const Eigen::Vector3d ray = m_scanner.PixelRay(column, row).normalized();
    return m_surface(ray) * ray;
}

std::vector<std::uint8_t> CSyntheticSweep::RenderSamples(std::int32_t laser, double angle,
                                                         std::uint32_t frame, double exposure) const
{
    return RenderSamples(std::vector<std::int32_t>{laser}, angle, frame, exposure);
}

std::vector<std::uint8_t> CSyntheticSweep::RenderSamples(const std::vector<std::int32_t>& lasers,
                                                         double angle, std::uint32_t frame,
                                                         double exposure) const
{
    const int slices = exposure > 0.0 ? kExposureSlices : 1;
    std::vector<std::vector<double>> sliceColumns;
    for (const std::int32_t laser : lasers)
    {
        for (int i = 0; i < slices; ++i)
        {
            sliceColumns.push_back(StripeColumns(laser, angle + exposure * ((i + 0.5) / slices - 0.5)));
        }
    }
    const std::int32_t rawWidth = m_scanner.m_height;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(m_scanner.m_width) *
                                      static_cast<std::size_t>(m_scanner.m_height));
    std::mt19937 random(m_look.seed * 7919U + frame);
    std::normal_distribution<double> noise(0.0, m_look.noise > 0.0 ? m_look.noise : 1.0);
    for (std::int32_t y = 0; y < m_scanner.m_width; ++y)
    {
        for (std::int32_t x = 0; x < rawWidth; ++x)
        {
            // The raw image processor turns the frame by −90 degrees: raw (x, y) is seen at
            // column y, row rawWidth − 1 − x of the image the calibration describes.
            const int colour = SiteColour(x, y);
            double value = m_look.background[colour];
            for (const std::vector<double>& columns : sliceColumns)
            {
                const double centre = columns[static_cast<std::size_t>(rawWidth - 1 - x)];
                if (colour == 0 && centre != kNoStripe)
                {
                    // The pixel collects the profile over its own width.
                    value += m_look.peak * GaussianOver(y - 0.5, y + 0.5, centre, m_look.sigma) / slices;
                }
            }
            if (m_look.noise > 0.0)
            {
                value += noise(random);
            }
            samples[static_cast<std::size_t>(y) * static_cast<std::size_t>(rawWidth) +
                    static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, kFullScale)));
        }
    }
    return samples;
}

CRefPtr<CRawImageData> CSyntheticSweep::RenderFrame(std::int32_t laser, double angle, std::uint32_t frame,
                                                    double exposure) const
{
    return RenderFrame(std::vector<std::int32_t>{laser}, angle, frame, exposure);
}

CRefPtr<CRawImageData> CSyntheticSweep::RenderFrame(const std::vector<std::int32_t>& lasers, double angle,
                                                    std::uint32_t frame, double exposure) const
{
    const std::vector<std::uint8_t> samples = RenderSamples(lasers, angle, frame, exposure);
    CRefPtr<CZoranUSB2ScanlineHeader> header(new CZoranUSB2ScanlineHeader());
    const std::vector<std::uint8_t> record(IScanlineHeader::kSubFrameSize, 0);
    header->Populate(record.data(), record.size());
    header->SetSubFrameCount(1);
    header->SetRowsToSend(static_cast<std::uint16_t>(m_scanner.m_width), 0);
    header->SetColumnsToSend(static_cast<std::uint16_t>(m_scanner.m_height), 0);

    const std::size_t bytes = samples.size();
    auto buffer = std::make_unique<std::uint8_t[]>(bytes);
    std::copy(samples.begin(), samples.end(), buffer.get());
    CRefPtr<CRawImageData> raw(new CRawImageData());
    raw->SetHeader(header);
    raw->SetBuffer(std::move(buffer), static_cast<std::uint32_t>(bytes));
    raw->SetPixelDataType(1);
    raw->SetFrameFormat(kColorEncoding, 0, kRedColorId);
    return raw;
}
} // namespace synthetic
