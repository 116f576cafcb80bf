#include "components/vxmodel/CScan.h"

#include "components/vxmodel/VXModelErrors.h"

#include <Eigen/Dense>

#include <cfloat>
#include <cmath>
#include <cstdint>

// From the filtered depth grid to the scan's mesh.

namespace
{
constexpr const OLECHAR* kCalibrationStream = u"Calibration";

// How the grid's cells sample the camera image, from the depth parameters and the region.
struct SSampling
{
    std::int64_t rowStep = 1;
    std::int64_t colStep = 1;
    std::int64_t colOffset = 0;
    std::int64_t rowPhase = 0;
    bool alternateRows = false;
    bool alternateCols = false;
};

SSampling SamplingOf(const VXDepthParms& depth, std::int64_t top, std::int64_t bottom)
{
    SSampling s;
    const bool redOnly = depth.enable_red_only != 0;
    s.rowStep = std::int64_t{depth.vScale} * (redOnly ? 2 : 1);
    s.colStep = std::int64_t{depth.uScale} * (redOnly ? 2 : 1);
    s.colOffset = redOnly ? 1 : 0;
    if (depth.vScale == 2 && (depth.uScale == 2 || depth.uScale == 3))
    {
        s.rowPhase = (bottom - top) % 4 == 0 ? 2 : 0;
        s.alternateRows = !redOnly;
        if (depth.uScale == 2)
        {
            s.alternateCols = !redOnly;
        }
        else
        {
            s.colOffset = 1;
        }
    }
    return s;
}
} // namespace

HRESULT CScan::_doDepth2Vertices()
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::_doDepth2Vertices");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const VXDepthParms& depthParms = m_dataParms.m_depth;
            if (depthParms.uScale < 1 || depthParms.vScale < 1)
            {
                trace.WriteLine(u"Depth scale below 1.", 2);
                return CStoreMethod::Fail(*this, vxErrorInvalidArgument);
            }
            HRESULT hr = ReadDataImpl(
                kCalibrationStream, [&](IArchiveStream* s) { return m_dataCalibration.Read(s); }, nullptr);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            CLaserCalibration* calibration = m_dataCalibration.m_calibration.Get();
            float* xMap = nullptr;
            float* yMap = nullptr;
            std::int32_t mapWidth = 0;
            std::int32_t mapHeight = 0;
            if (calibration != nullptr)
            {
                calibration->GetXYMaps(xMap, yMap);
                calibration->GetImageSize(mapWidth, mapHeight);
            }
            // Without ray maps no cell can become a point: refused rather than guessed.
            if (xMap == nullptr || yMap == nullptr || mapWidth <= 0 || mapHeight <= 0)
            {
                trace.WriteLine(u"The scan has no usable calibration.", 2);
                return CStoreMethod::Fail(*this, vxErrorUnexpected);
            }
            const std::int64_t mapSize = std::int64_t{mapWidth} * mapHeight;

            Eigen::Matrix<double, 4, 4, Eigen::RowMajor> world(calibration->GetWorldMatrix());
            const Eigen::Matrix4d inverse = world.inverse();

            LONG left = 0, top = 0, right = 0, bottom = 0;
            m_dataParms.GetCropROI(left, top, right, bottom);
            const SSampling s = SamplingOf(depthParms, top, bottom);

            auto& vertices = Topology().GetSharedVertexLumps(false);
            vertices.SetAtGrow(vertices.GetSize(), CTopologyVertex{});

            const CMatrix<float, 1, 0>& depth = m_dataDepth.m_matrix;
            const int rows = depth.GetHeight();
            const int cols = depth.GetWidth();
            for (int i = 0; i < rows; ++i)
            {
                std::int64_t rowBase = i * s.rowStep;
                if (s.alternateRows)
                {
                    rowBase -= i % s.rowStep;
                }
                for (int j = 0; j < cols; ++j)
                {
                    const float d = depth.GetAt(j, i, 0);
                    if (!(d > FLT_EPSILON))
                    {
                        continue;
                    }
                    std::int64_t idx =
                        (rowBase + s.rowPhase + top) * mapWidth + s.colOffset + left + j * s.colStep;
                    if (s.alternateCols)
                    {
                        idx -= j & 1;
                    }
                    // The region and scales come from the file: a cell past the camera image is refused.
                    if (idx < 0 || idx >= mapSize)
                    {
                        trace.WriteLine(u"Depth cell outside the calibration's image.", 2);
                        return CStoreMethod::Fail(*this, vxErrorIndexOutOfRange);
                    }
                    const double rx = xMap[idx];
                    const double ry = yMap[idx];
                    const double n = std::sqrt(rx * rx + ry * ry + 1.0);
                    const Eigen::Vector4d p(rx * d / n, ry * d / n, 1.0 * d / n, 1.0);
                    if (!(depthParms.yMin < -p.y() && -p.y() < depthParms.yMax && depthParms.zMin < p.z() &&
                          p.z() < depthParms.zMax))
                    {
                        continue;
                    }
                    const Eigen::Vector4d q = inverse * p;
                    CTopologyVertex vertex;
                    vertex.pixel.u = static_cast<float>(j) / static_cast<float>(cols);
                    vertex.pixel.v = static_cast<float>(rows - i - 1) / static_cast<float>(rows);
                    vertex.point = {static_cast<float>(q[1]), static_cast<float>(-q[0]),
                                    static_cast<float>(q[2]), 1.0f};
                    vertices.SetAtGrow(vertices.GetSize(), vertex);
                }
            }
            return S_OK;
        });
}

HRESULT CScan::GenerateTopology(bool, bool, bool, bool, bool, double, float, std::uint16_t, std::uint16_t,
                                std::uint16_t)
{
    return E_NOTIMPL;
}
