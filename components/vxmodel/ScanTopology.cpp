#include "components/vxmodel/CScan.h"

#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/ScanStep.h"
#include "components/vxmodel/VXModelErrors.h"
#include "framework/scan_framework/scanappframework/GridTextureLookup.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <string>

// The scan's mesh: loading, look-up tables, raw topology, normals, culling, removal and
// reprocessing.

namespace
{
constexpr const OLECHAR* kTopologyStream = u"Topology";
// The mark of a loaded topology whose reading failed: no element takes it for its own.
constexpr const char* kReadError = "read error";
// The mark UnloadTopology leaves.
constexpr const char* kUnloaded = "dummy guid";
// The largest texture lattice the vertex look-up table is laid on (an 8192 x 8192 texture): a size
// taken from a model file allocates no more than this.
constexpr std::int64_t kMaxLatticeCells = std::int64_t{1} << 26;

// Counts of topology reads and writes of the process, for the trace only.
std::atomic<int> g_topologyReads{0};
std::atomic<int> g_topologyWrites{0};

template <int N> bool IsEmpty(const CLookUpTable<N>& table)
{
    return table.m_cells.GetWidth() == 0 && table.m_indices.GetSize() == 0;
}

bool Inside(LONG index, std::uint32_t count)
{
    return index >= 0 && static_cast<std::uint32_t>(index) < count;
}

// True when every triangle after the placeholder names vertices of the vertex array.
bool CornersInside(CSharedTopology& shared)
{
    const std::uint32_t vertices = shared.GetSharedVertexLumps(false).GetSize();
    const auto& triangles = shared.GetSharedTriangleLumps(false);
    for (std::uint32_t i = 1; i < triangles.GetSize(); ++i)
    {
        const VXTriangle& t = triangles[i].triangle;
        if (!Inside(t.a, vertices) || !Inside(t.b, vertices) || !Inside(t.c, vertices))
        {
            return false;
        }
    }
    return true;
}

void EmptyTopology(CSharedTopology& shared)
{
    shared.GetSharedVertexLumps(true);
    shared.GetSharedTriangleLumps(true);
}

// The cell a texture position falls on exactly, through the table's lattice frame.
template <int N> bool TextureToCell(const CLookUpTable<N>& table, float tu, float tv, int& x, int& y)
{
    const auto& cells = table.m_cells;
    SGridFrame frame;
    frame.u0 = cells.GetFrameU();
    frame.uEnd = cells.GetFrameUEnd();
    frame.v0 = cells.GetFrameV();
    frame.vEnd = cells.GetFrameVEnd();
    frame.scale = cells.GetFrameStep();
    const auto isNull = [&cells](std::int32_t cx, std::int32_t cy) { return cells.IsNull(cx, cy, 0); };
    const CGridTextureLookup<decltype(isNull)> lookup(frame, cells.GetWidth(), cells.GetHeight(), isNull);
    return lookup.ToCell(tu, tv, x, y);
}

// True when the scan's mesh is not laid on its texture grid: a decimated scan or kit data.
HRESULT IsGridless(IScan& scan, bool& gridless)
{
    LONG decimated = 0;
    LONG rfData = 0;
    HRESULT hr = scan.get_Decimated(&decimated);
    if (SUCCEEDED(hr))
    {
        hr = scan.get_RFData(&rfData);
    }
    gridless = decimated != 0 || rfData != 0;
    return hr;
}

// Every cell of both layers 0.
bool ResizeFilled(CMatrix<int, 2, 0>& cells, int width, int height)
{
    if (!cells.Resize(width, height, 0))
    {
        return false;
    }
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            cells.SetAt(x, y, 0, 0);
            cells.SetAt(x, y, 1, 0);
        }
    }
    return true;
}
} // namespace

HRESULT CScan::_doReadTopology()
{
    CSharedTopology& shared = Topology();
    CComPtr<IArchiveStream> stream;
    HRESULT hr = _doGetStream(kTopologyStream, &stream);
    if (hr == S_OK)
    {
        hr = stream->Seek(0);
        if (SUCCEEDED(hr))
        {
            hr = shared.ReadTopology(stream.Get());
        }
        if (SUCCEEDED(hr) && !CornersInside(shared))
        {
            hr = CStoreMethod::Fail(vxErrorIndexOutOfRange);
        }
    }
    else
    {
        EmptyTopology(shared);
        hr = hr == STG_E_FILENOTFOUND ? S_FALSE : hr;
    }
    if (m_topologyKind >= 0)
    {
        shared.SetSharedTopologyKind(m_topologyKind);
    }
    if (FAILED(hr))
    {
        // What was read is no one's mesh: the next load of any element reads again.
        EmptyTopology(shared);
        shared.TopologyOwnerGUID(kReadError);
        return hr;
    }
    shared.TopologyOwnerGUID(m_properties.guid);
    return hr;
}

HRESULT CScan::LoadTopology(LONG bLUT)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::LoadTopology [lut = %d]", static_cast<int>(bLUT));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            CSharedTopology& shared = Topology();
            m_bFirstLoad = 0;
            const bool foreign = shared.TopologyOwnerGUID({}) != m_properties.guid;
            if (foreign)
            {
                m_topologyKind = kStoredTopology;
            }
            HRESULT hr = S_FALSE;
            if (m_topologyKind == kStoredTopology &&
                (shared.SharedTopologyKind() != kStoredTopology || foreign))
            {
                hr = _doReadTopology();
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
                if (hr == S_OK)
                {
                    const std::u16string owner(m_properties.guid.begin(), m_properties.guid.end());
                    trace.LogResult(u"Reading scan topology \"%s\".", owner.c_str(), 2);
                    trace.LogResult(u"Reading scan topology (%d).", ++g_topologyReads, 2);
                }
            }
            HRESULT built = S_OK;
            if (bLUT != 0 && IsEmpty(m_dataVertexLUT))
            {
                built = _doVertices2VertexLUT();
                if (FAILED(built))
                {
                    return CStoreMethod::Fail(*this, built);
                }
            }
            if (bLUT != 0 && IsEmpty(m_dataTriangleLUT))
            {
                std::set<std::uint32_t> culled;
                built = _doTriangles2TriangleLUT(culled);
                if (FAILED(built))
                {
                    return CStoreMethod::Fail(*this, built);
                }
            }
            return built != S_OK ? built : hr;
        });
}

HRESULT CScan::_doWriteTopology()
{
    if (!OwnsStoredTopology())
    {
        return S_FALSE;
    }
    CSharedTopology& shared = Topology();
    return WriteDataImpl(kTopologyStream, [&](IArchiveStream* s) { return shared.WriteTopology(s); });
}

HRESULT CScan::UnloadTopology(LONG bWrite)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::UnloadTopology [write = %d]", static_cast<int>(bWrite));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            CSharedTopology& shared = Topology();
            HRESULT hr = S_FALSE;
            if (bWrite != 0)
            {
                hr = _doWriteTopology();
                if (FAILED(hr))
                {
                    // The mesh stays loaded, so that a failed write loses none of its changes.
                    return hr;
                }
            }
            if (hr == S_OK)
            {
                const std::u16string owner(m_properties.guid.begin(), m_properties.guid.end());
                trace.LogResult(u"Writing scan topology \"%s\".", owner.c_str(), 2);
                trace.LogResult(u"Writing scan topology (%d).", ++g_topologyWrites, 2);
            }
            m_dataVertexLUT.Clear();
            m_dataTriangleLUT.Clear();
            EmptyTopology(shared);
            shared.TopologyOwnerGUID(kUnloaded);
            return hr;
        });
}

HRESULT CScan::_doVertices2VertexLUT()
{
    CMethodTrace trace(this, u"CScan::_doVertices2VertexLUT");
    bool gridless = false;
    HRESULT hr = IsGridless(*this, gridless);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    const LONG width = m_dataTexture.m_width;
    const LONG height = m_dataTexture.m_height;
    const bool simple = gridless || width <= 0 || height <= 0;
    if (!simple && std::int64_t{width} * height > kMaxLatticeCells)
    {
        // A texture size no scanner gives, as a damaged model file may claim it.
        return CStoreMethod::Fail(*this, vxErrorIndexOutOfRange);
    }
    hr = RunScanStep(
        __LINE__, "Error in _doVertices2VertexLUT()",
        [&] { return m_dataVertexLUT.Build(Topology().GetSharedVertexLumps(false), width, height, simple); });
    return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
}

HRESULT CScan::_doTriangles2TriangleLUT(std::set<std::uint32_t>& culled)
{
    CMethodTrace trace(this, u"CScan::_doTriangles2TriangleLUT");
    bool gridless = false;
    HRESULT hr = IsGridless(*this, gridless);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    bool placeable = !gridless;
    const auto width = static_cast<float>(m_dataTexture.m_width);
    const auto height = static_cast<float>(m_dataTexture.m_height);
    CMatrix<int, 2, 0>& cells = m_dataTriangleLUT.m_cells;
    const CMatrix<int, 1, 0>& vertexCells = m_dataVertexLUT.m_cells;
    if (m_dataTexture.m_width == 0 || m_dataTexture.m_height == 0 || !placeable)
    {
        cells.Clear();
        placeable = false;
    }
    else if (vertexCells.GetWidth() < 2 || vertexCells.GetHeight() < 2)
    {
        return S_FALSE;
    }
    else if (!ResizeFilled(cells, vertexCells.GetWidth() - 1, vertexCells.GetHeight() - 1))
    {
        return CStoreMethod::Fail(*this, E_OUTOFMEMORY);
    }
    CLumpArrayEx<LONG>& zipper = m_dataTriangleLUT.m_indices;
    zipper.RemoveAll();

    CSharedTopology& shared = Topology();
    const auto& vertices = shared.GetSharedVertexLumps(false);
    const auto& triangles = shared.GetSharedTriangleLumps(false);
    const std::uint32_t count = triangles.GetSize();
    if (count > static_cast<std::uint32_t>(std::numeric_limits<LONG>::max()))
    {
        return CStoreMethod::Fail(*this, vxError64);
    }
    for (std::uint32_t d = 1; d < count; ++d)
    {
        const VXTriangle& t = triangles[d].triangle;
        bool onQuad = placeable;
        bool isCulled = false;
        int xMin = std::numeric_limits<int>::max();
        int xMax = std::numeric_limits<int>::min();
        int yMin = xMin;
        int yMax = xMax;
        int cornerRows[3] = {0, 0, 0};
        const LONG corners[3] = {t.a, t.b, t.c};
        for (int k = 0; k < 3 && onQuad; ++k)
        {
            int x = 0;
            int y = 0;
            // A corner outside the vertex array sits on no cell.
            onQuad = Inside(corners[k], vertices.GetSize()) &&
                     TextureToCell(m_dataVertexLUT,
                                   vertices[static_cast<std::uint32_t>(corners[k])].pixel.u * width,
                                   vertices[static_cast<std::uint32_t>(corners[k])].pixel.v * height, x, y);
            if (!onQuad)
            {
                break;
            }
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
            yMin = std::min(yMin, y);
            yMax = std::max(yMax, y);
            cornerRows[k] = y;
            isCulled = isCulled || vertexCells.GetAt(x, y, 0) < 0;
        }
        isCulled = isCulled || culled.count(d) != 0;
        const auto index = static_cast<int>(d);
        if (onQuad && xMax - xMin == 1 && yMax - yMin == 1)
        {
            const int onTop = (cornerRows[0] == yMin) + (cornerRows[1] == yMin) + (cornerRows[2] == yMin);
            cells.SetAt(xMin, yMin, onTop == 2 ? 0 : 1, isCulled ? -index : index);
            if (isCulled)
            {
                culled.insert(d);
            }
        }
        else
        {
            zipper.SetAtGrow(zipper.GetSize(), index);
        }
    }
    return S_OK;
}

HRESULT CScan::_doVertexLUT2Triangles()
{
    CMethodTrace trace(this, u"CScan::_doVertexLUT2Triangles");
    const CMatrix<int, 1, 0>& vertexCells = m_dataVertexLUT.m_cells;
    const int width = vertexCells.GetWidth();
    const int height = vertexCells.GetHeight();
    if (width < 2 || height < 2)
    {
        return S_FALSE;
    }
    return RunScanStep(
        __LINE__, "Error in _doVertexLUT2Triangles",
        [&]() -> HRESULT
        {
            CMatrix<int, 2, 0>& cells = m_dataTriangleLUT.m_cells;
            RunScanStep(
                __LINE__, "Error resizing triangle LUT to (%d, %d)",
                [&]
                {
                    if (!ResizeFilled(cells, width - 1, height - 1))
                    {
                        throw new CError(nullptr, "Out of memory");
                    }
                },
                width - 1, height - 1);
            auto& triangles = Topology().GetSharedTriangleLumps(false);
            triangles.SetAtGrow(triangles.GetSize(), CTopologyTriangle{});
            for (int x = 0; x + 1 < width; ++x)
            {
                for (int y = 0; y + 1 < height; ++y)
                {
                    const int tl = vertexCells.GetAt(x, y, 0);
                    const int tr = vertexCells.GetAt(x + 1, y, 0);
                    const int bl = vertexCells.GetAt(x, y + 1, 0);
                    const int br = vertexCells.GetAt(x + 1, y + 1, 0);
                    bool added = false;
                    const auto add = [&](int a, int b, int c, int layer)
                    {
                        const std::uint32_t index = triangles.GetSize();
                        if (index > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
                        {
                            return false;
                        }
                        triangles.SetAtGrow(index, CTopologyTriangle{VXTriangle{a, b, c}, {}});
                        cells.SetAt(x, y, layer, static_cast<int>(index));
                        added = true;
                        return true;
                    };
                    bool fits = true;
                    if (bl > 0 && tr > 0)
                    {
                        fits = (tl <= 0 || add(tl, tr, bl, 0)) && (br <= 0 || add(br, bl, tr, 1));
                    }
                    if (!added && fits && tl > 0 && br > 0)
                    {
                        fits = (tr <= 0 || add(tr, br, tl, 0)) && (bl <= 0 || add(bl, tl, br, 1));
                    }
                    if (!fits)
                    {
                        return vxError64;
                    }
                }
            }
            return S_OK;
        });
}

HRESULT CScan::ComputeRawTopology(LONG, LONG)
{
    return E_NOTIMPL;
}

HRESULT CScan::AddTriangleT(float, float, VXPoint*, float, float, VXPoint*, float, float, VXPoint*)
{
    return E_NOTIMPL;
}

HRESULT CScan::GetNewTriangleABC(float, float, VXPoint*, float, float, VXPoint*, float, float, VXPoint*,
                                 LONG*, LONG*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CScan::ProcessTopology(LONG, LONG, LONG)
{
    return E_NOTIMPL;
}

HRESULT CScan::_doUpdateTopology()
{
    return E_NOTIMPL;
}

HRESULT CScan::RemoveDisabledTopology()
{
    return E_NOTIMPL;
}

HRESULT CScan::_doRemoveCulledTriangleVertices()
{
    return E_NOTIMPL;
}

HRESULT CScan::_doUpdateDuplicates(const std::vector<LONG>&)
{
    return E_NOTIMPL;
}
