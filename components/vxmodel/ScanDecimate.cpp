#include "components/vxmodel/CScan.h"

#include "components/vxmodel/CTopologyDecimation.h"
#include "components/vxmodel/ScanStep.h"

#include <vector>

namespace
{
// Tolerances below this (the float nearest 0.0001, compared as a double) leave the mesh alone.
constexpr double kSmallestTolerance = static_cast<double>(0.0001f);

// The index list of a simple look-up table: every element of the loaded array but the placeholder.
void FillSimpleIndices(CLumpArrayEx<LONG>& indices, std::uint32_t count)
{
    indices.SetSize(count > 1 ? count - 1 : 0);
    for (std::uint32_t i = 1; i < count; ++i)
    {
        indices[i - 1] = static_cast<LONG>(i);
    }
}
} // namespace

HRESULT CScan::Decimate(float tolerance, LONG cycles, LONG preserve_edges)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::Decimate [tolerance = %f]", tolerance);
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            // A tolerance of 0, a negative one or none at all thins nothing: refused before the mesh is
            // even loaded, as is a run without passes.
            if (!(static_cast<double>(tolerance) >= kSmallestTolerance) || cycles < 1)
            {
                trace.LogResult(u"nothing to decimate (cycles = %d)", static_cast<int>(cycles), 1);
                return S_FALSE;
            }
            HRESULT hr = LoadTopology(0);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            const CModelUpdateScope<CScan> scope(this, vxUpdateTopology, vxScan, EventsEnabled());
            m_bInitialized = 0;

            CTopologyDecimation::RenumberingMap map(CTopologyDecimation::kMapLumpSize);
            const std::int32_t removed =
                CTopologyDecimation(Topology()).Decimate(tolerance, cycles, preserve_edges == 1, map);

            // A refused run changed no vertex, and its empty map would read as every vertex removed:
            // the duplicate records are renumbered only after a run. They count a removed vertex as 0.
            if (removed >= 0)
            {
                std::vector<LONG> newVertexPos(map.GetSize());
                for (std::uint32_t i = 0; i < map.GetSize(); ++i)
                {
                    newVertexPos[i] = map[i] < 0 ? 0 : map[i];
                }
                hr = _doUpdateDuplicates(newVertexPos);
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
            }

            m_dataVertexLUT.Clear();
            m_dataTriangleLUT.Clear();
            const std::uint32_t vertexCount = Topology().GetSharedVertexLumps(false).GetSize();
            if (vertexCount == 0)
            {
                return S_FALSE;
            }
            // The decimated mesh lies on no grid: both tables list their elements only.
            RunScanStep(__LINE__, "Error sizing vertexLUT zipper",
                        [&] { FillSimpleIndices(m_dataVertexLUT.m_indices, vertexCount); });
            RunScanStep(__LINE__, "Error sizing triangle LUT zipper",
                        [&] {
                            FillSimpleIndices(m_dataTriangleLUT.m_indices,
                                              Topology().GetSharedTriangleLumps(false).GetSize());
                        });

            m_bInitialized = 1;
            hr = put_Decimated(1);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            hr = _doUpdateTopology();
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            return removed < 0 ? S_FALSE : S_OK;
        });
}
