#include "components/vxmodel/CDepthSampling.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/CTopologyLimits.h"
#include "components/vxmodel/ScanStep.h"
#include "components/vxmodel/VXModelErrors.h"

#include <Eigen/Dense>

#include <cfloat>
#include <cmath>
#include <cstdint>

// From the filtered depth grid to the scan's mesh.

namespace
{
constexpr const OLECHAR* kCalibrationStream = u"Calibration";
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
            const CDepthSampling sampling(depthParms, top, bottom);

            auto& vertices = Topology().GetSharedVertexLumps(false);
            vertices.SetAtGrow(vertices.GetSize(), CTopologyVertex{});

            const CMatrix<float, 1, 0>& depth = m_dataDepth.m_matrix;
            const int rows = depth.GetHeight();
            const int cols = depth.GetWidth();
            for (int i = 0; i < rows; ++i)
            {
                for (int j = 0; j < cols; ++j)
                {
                    const float d = depth.GetAt(j, i, 0);
                    if (!(d > FLT_EPSILON))
                    {
                        continue;
                    }
                    const std::int64_t idx = sampling.MapIndex(i, j, left, top, mapWidth);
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

HRESULT CScan::GenerateTopology(bool bResetAll, bool bResetTriangles, bool bResetVertexLUT,
                                bool bResetTriangleLUT, bool bComputeNormals, double cullAngle,
                                float cullLength, std::uint16_t deburOrthoGap, std::uint16_t deburDiagGap,
                                std::uint16_t deburRepeat)
{
    CMethodTrace trace(this, u"CScan::GenerateTopology");
    const auto topologyLock = LockTopology();
    return RunScanStep(__LINE__, "Error in GenerateTopology()",
                       [&]
                       {
                           return _doGenerateTopology(bResetAll, bResetTriangles, bResetVertexLUT,
                                                      bResetTriangleLUT, bComputeNormals, cullAngle,
                                                      cullLength, deburOrthoGap, deburDiagGap, deburRepeat);
                       });
}

HRESULT CScan::_doGenerateTopology(bool bResetAll, bool bResetTriangles, bool bResetVertexLUT,
                                   bool bResetTriangleLUT, bool bComputeNormals, double cullAngle,
                                   float cullLength, std::uint16_t deburOrthoGap, std::uint16_t deburDiagGap,
                                   std::uint16_t deburRepeat)
{
    CSharedTopology& topology = Topology();
    auto& vertices = topology.GetSharedVertexLumps(false);
    auto& triangles = topology.GetSharedTriangleLumps(false);
    const auto built = [](const auto& table)
    { return table.m_cells.GetWidth() > 0 && table.m_cells.GetHeight() > 0; };
    const auto fail = [&](HRESULT hr) { return CStoreMethod::Fail(*this, hr); };

    bool resetTriangleTable = bResetTriangleLUT;
    if (bResetAll)
    {
        // The mesh made from the depth is this scan's mesh, whoever held the arrays before: the steps
        // below that load the scan's mesh must find it, not read the stored one over it.
        TakeTopology();
        topology.GetSharedVertexLumps(true);
        topology.GetSharedTriangleLumps(true);
        bResetVertexLUT = true;
        resetTriangleTable = true;
    }
    else if (bResetTriangles)
    {
        topology.GetSharedTriangleLumps(true);
        resetTriangleTable = true;
    }
    if (bResetVertexLUT)
    {
        m_dataVertexLUT.Clear();
    }
    if (resetTriangleTable)
    {
        m_dataTriangleLUT.Clear();
    }

    HRESULT hr = S_OK;
    if (vertices.GetSize() == 0)
    {
        hr = _doDepth2Vertices();
        if (FAILED(hr))
        {
            return fail(hr);
        }
        if (hr == S_OK)
        {
            m_dataVertexLUT.Clear();
        }
    }
    if (!built(m_dataVertexLUT))
    {
        hr = _doVertices2VertexLUT();
        if (FAILED(hr))
        {
            return fail(hr);
        }
    }

    bool changed = false;
    if (triangles.GetSize() == 0)
    {
        changed = true;
        m_dataTriangleLUT.Clear();
        hr = _doVertexLUT2Triangles();
        if (FAILED(hr))
        {
            return fail(hr);
        }
        if (hr == S_OK)
        {
            topology.ComputeTriangleNormals();
        }
    }
    else if (bComputeNormals)
    {
        changed = true;
        topology.ComputeTriangleNormals();
    }

    LONG merged = 0;
    hr = get_Merged(&merged);
    if (FAILED(hr))
    {
        return fail(hr);
    }
    const CTopologyLimits limits{cullAngle, cullLength};
    std::set<std::uint32_t> culled;
    // An empty mesh has nothing to cull.
    if (merged == 0 && limits.Culls() && triangles.GetSize() > 1)
    {
        if (topology.CullTriangles(cullAngle, cullLength, culled) > 0)
        {
            changed = true;
            m_dataTriangleLUT.Clear();
        }
    }
    if (!built(m_dataTriangleLUT))
    {
        hr = _doTriangles2TriangleLUT(culled);
        if (FAILED(hr))
        {
            return fail(hr);
        }
        if (hr == S_OK)
        {
            hr = _doRemoveCulledTriangleVertices();
            if (FAILED(hr))
            {
                return fail(hr);
            }
        }
    }

    std::uint16_t repeat = deburRepeat;
    std::uint16_t orthoGap = deburOrthoGap;
    std::uint16_t diagGap = deburDiagGap;
    if (limits.Deburs(merged != 0, repeat, orthoGap, diagGap))
    {
        hr = _doDebur(repeat, orthoGap, diagGap, culled);
        if (FAILED(hr))
        {
            return fail(hr);
        }
        changed = changed || hr == S_OK;
    }

    hr = RemoveDisabledTopology();
    if (FAILED(hr))
    {
        return fail(hr);
    }
    if (changed)
    {
        culled.clear();
        topology.ComputeVertexNormals(culled);
    }
    hr = _doUpdateTopology();
    if (FAILED(hr))
    {
        return fail(hr);
    }
    m_bInitialized = 1;
    return S_OK;
}
