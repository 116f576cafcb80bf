#include "components/vxmodel/CScan.h"

#include "compat/registry/RegistryKey.h"
#include "components/vxmodel/CFamily.h"
#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/ScanStep.h"
#include "components/vxmodel/StoreSecrets.h"
#include "components/vxmodel/VXModelErrors.h"
#include "framework/scan_framework/scanappframework/GridTextureLookup.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <string>

// The scan's mesh: loading, look-up tables, raw topology, normals, culling, removal and
// reprocessing.

namespace
{
constexpr const OLECHAR* kTopologyStream = u"Topology";
// The mark of a loaded topology whose reading failed: no element takes it for its own.
constexpr const char* kReadError = CSharedTopology::kReadError;
// The mark UnloadTopology leaves.
constexpr const char* kUnloaded = CSharedTopology::kUnloaded;
// The largest texture lattice the vertex look-up table is laid on (an 8192 x 8192 texture): a size
// taken from a model file allocates no more than this.
constexpr std::int64_t kMaxLatticeCells = std::int64_t{1} << 26;
// The settings value (a string under the store's key, see StoreSecrets.h) that replaces the filter
// settings of a raw topology: the values of enable_archipelago to processing_mode, in order.
constexpr const char* kRawTopologySettingValue = "RawTopologyFilterParms";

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

// Keeps the positive entries of an index list, renumbered; those renumbered to 0 go.
template <class Renumbering> void Renumber(CLumpArrayEx<LONG>& list, Renumbering renumber)
{
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < list.GetSize(); ++i)
    {
        const LONG entry = list[i];
        const LONG renumbered = entry > 0 ? renumber(entry) : 0;
        if (renumbered > 0)
        {
            list[kept++] = renumbered;
        }
    }
    list.SetSize(kept);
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

// The filter settings of a raw topology when no settings value replaces them.
void SetRawTopologyDefaults(VXFilterParms& p)
{
    p.enable_convolve = p.enable_median = 1;
    p.enable_archipelago = p.enable_decimate = p.enable_despeckle = p.enable_interpolate = 0;
    p.enable_outlier = p.enable_patch = 0;
    p.cull_max_triangle_degrees = 75.0f;
    p.cull_max_triangle_length = 0.025f;
    p.debur_ortho_gap = p.debur_diag_gap = p.debur_repeat = 0;
    p.archipelago_ortho_gap = p.archipelago_diag_gap = 0;
    p.convolve_width = p.convolve_height = 3;
    p.convolve_horiz_weight = p.convolve_vert_weight = 0.5f;
    p.convolve_repeat = p.decimation = 1;
    p.despeckle_min_empty_neighbors = p.despeckle_repeat = 0;
    p.interpolate_horiz_gap = p.interpolate_vert_gap = p.interpolate_diag_gap = 0;
    p.interpolate_horiz_weight = p.interpolate_vert_weight = p.interpolate_diag_weight = 0.0f;
    p.median_width = p.median_height = p.outlier_width = p.outlier_height = 3;
    p.outlier_threshold = 0.0f;
    p.patch_min_nonempty_neighbors = 6;
    p.patch_repeat = 0;
    p.run_curvature_filter = 1;
    p.use_red_only = p.run_contrast_artifact_filter = p.non_demosaiced = 0;
    p.curvflt_X = p.curvflt_Y = p.curvflt_Z = 0.0f;
    p.curvflt_fx1 = p.curvflt_fx2 = p.curvflt_fx3 = p.curvflt_fx4 = 0.0f;
    p.curvflt_diskconst1 = 10;
    p.curvflt_diskconst2 = 5;
    p.median_th = 3;
    p.nominal_depth = 0.0f;
    p.run_shading_field_removal = p.run_texture_artifact_removal = 0;
    p.simple_smoothing_level = p.simple_hole_filling_level = 0;
    p.restore_trim_data = 0;
    p.cropROI_left = p.cropROI_right = p.cropROI_top = p.cropROI_bottom = -1;
    p.nLowResScale = 1;
    p.lod_initialized = 0;
    p.lod_preserve_edges = 1;
    p.lod_cycles = 0;
    p.lod_tolerance = 0.0f;
}

// The settings from enable_archipelago to processing_mode, in the record's order: flags (stored as
// 1 when not 0), longs, shorts and floats.
enum class EField
{
    Flag,
    Long,
    Short,
    Float,
};
struct SField
{
    EField kind;
    std::size_t offset;
};
#define ORVELLE_FIELD(kind, name)                                                                            \
    SField                                                                                                   \
    {                                                                                                        \
        EField::kind, offsetof(VXFilterParms, name)                                                          \
    }
constexpr SField kRawTopologyFields[] = {
    ORVELLE_FIELD(Flag, enable_archipelago),
    ORVELLE_FIELD(Flag, enable_convolve),
    ORVELLE_FIELD(Flag, enable_decimate),
    ORVELLE_FIELD(Flag, enable_despeckle),
    ORVELLE_FIELD(Flag, enable_interpolate),
    ORVELLE_FIELD(Flag, enable_median),
    ORVELLE_FIELD(Flag, enable_outlier),
    ORVELLE_FIELD(Flag, enable_patch),
    ORVELLE_FIELD(Float, cull_max_triangle_degrees),
    ORVELLE_FIELD(Float, cull_max_triangle_length),
    ORVELLE_FIELD(Short, debur_ortho_gap),
    ORVELLE_FIELD(Short, debur_diag_gap),
    ORVELLE_FIELD(Short, debur_repeat),
    ORVELLE_FIELD(Short, archipelago_ortho_gap),
    ORVELLE_FIELD(Short, archipelago_diag_gap),
    ORVELLE_FIELD(Short, convolve_width),
    ORVELLE_FIELD(Short, convolve_height),
    ORVELLE_FIELD(Float, convolve_horiz_weight),
    ORVELLE_FIELD(Float, convolve_vert_weight),
    ORVELLE_FIELD(Short, convolve_repeat),
    ORVELLE_FIELD(Short, decimation),
    ORVELLE_FIELD(Short, despeckle_min_empty_neighbors),
    ORVELLE_FIELD(Short, despeckle_repeat),
    ORVELLE_FIELD(Short, interpolate_horiz_gap),
    ORVELLE_FIELD(Short, interpolate_vert_gap),
    ORVELLE_FIELD(Short, interpolate_diag_gap),
    ORVELLE_FIELD(Float, interpolate_horiz_weight),
    ORVELLE_FIELD(Float, interpolate_vert_weight),
    ORVELLE_FIELD(Float, interpolate_diag_weight),
    ORVELLE_FIELD(Short, median_width),
    ORVELLE_FIELD(Short, median_height),
    ORVELLE_FIELD(Float, outlier_threshold),
    ORVELLE_FIELD(Short, outlier_width),
    ORVELLE_FIELD(Short, outlier_height),
    ORVELLE_FIELD(Short, patch_min_nonempty_neighbors),
    ORVELLE_FIELD(Short, patch_repeat),
    ORVELLE_FIELD(Flag, run_curvature_filter),
    ORVELLE_FIELD(Flag, use_red_only),
    ORVELLE_FIELD(Flag, run_contrast_artifact_filter),
    ORVELLE_FIELD(Flag, non_demosaiced),
    ORVELLE_FIELD(Float, curvflt_X),
    ORVELLE_FIELD(Float, curvflt_Y),
    ORVELLE_FIELD(Float, curvflt_Z),
    ORVELLE_FIELD(Float, curvflt_fx1),
    ORVELLE_FIELD(Float, curvflt_fx2),
    ORVELLE_FIELD(Float, curvflt_fx3),
    ORVELLE_FIELD(Float, curvflt_fx4),
    ORVELLE_FIELD(Short, curvflt_diskconst1),
    ORVELLE_FIELD(Short, curvflt_diskconst2),
    ORVELLE_FIELD(Long, median_th),
    ORVELLE_FIELD(Float, nominal_depth),
    ORVELLE_FIELD(Flag, run_shading_field_removal),
    ORVELLE_FIELD(Flag, run_texture_artifact_removal),
    ORVELLE_FIELD(Short, simple_smoothing_level),
    ORVELLE_FIELD(Short, simple_hole_filling_level),
    ORVELLE_FIELD(Flag, auto_trim),
    ORVELLE_FIELD(Flag, restore_trim_data),
    ORVELLE_FIELD(Long, cropROI_left),
    ORVELLE_FIELD(Long, cropROI_right),
    ORVELLE_FIELD(Long, cropROI_top),
    ORVELLE_FIELD(Long, cropROI_bottom),
    ORVELLE_FIELD(Long, nLowResScale),
    ORVELLE_FIELD(Flag, lod_initialized),
    ORVELLE_FIELD(Flag, lod_preserve_edges),
    ORVELLE_FIELD(Long, lod_cycles),
    ORVELLE_FIELD(Float, lod_tolerance),
    ORVELLE_FIELD(Long, processing_mode),
};
#undef ORVELLE_FIELD

template <class T> void StoreField(VXFilterParms& parms, std::size_t offset, T value)
{
    std::memcpy(reinterpret_cast<unsigned char*>(&parms) + offset, &value, sizeof(T));
}

// Reads a value of every field in its order; false, changing nothing, when one is missing, not a
// number or out of its type's range.
bool ParseRawTopologyParms(const std::string& text, VXFilterParms& parms)
{
    std::istringstream in(text);
    VXFilterParms parsed = parms;
    for (const SField& field : kRawTopologyFields)
    {
        if (field.kind == EField::Float)
        {
            float value = 0;
            if (!(in >> value))
            {
                return false;
            }
            StoreField(parsed, field.offset, value);
            continue;
        }
        long long value = 0;
        const bool isShort = field.kind == EField::Short;
        const long long low = isShort ? std::numeric_limits<SHORT>::min() : std::numeric_limits<LONG>::min();
        const long long high = isShort ? std::numeric_limits<SHORT>::max() : std::numeric_limits<LONG>::max();
        if (!(in >> value) || value < low || value > high)
        {
            return false;
        }
        if (isShort)
        {
            StoreField(parsed, field.offset, static_cast<SHORT>(value));
        }
        else
        {
            StoreField(parsed, field.offset,
                       static_cast<LONG>(field.kind == EField::Flag ? value != 0 : value));
        }
    }
    parms = parsed;
    return true;
}

// The raw topology's filter settings from the settings value under the store's key, read on each
// call; false when there is none that reads whole.
bool ReadRawTopologySetting(VXFilterParms& parms)
{
    CRegistryKey key;
    std::string text;
    return CRegistryKey::Open(ERegistryHive::LocalMachine, kStoreSecretsKeyPath, true, key) ==
               ERegistryResult::Success &&
           key.GetString(kRawTopologySettingValue, text) == ERegistryResult::Success &&
           ParseRawTopologyParms(text, parms);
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
    const auto topologyLock = LockTopology();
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
    const auto topologyLock = LockTopology();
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
    HRESULT hr = IsLatticeless(gridless);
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
    HRESULT hr = IsLatticeless(gridless);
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
    // The cells are written directly below, one a triangle; what the grid caches of them goes now.
    cells.ClearEdgeCounts();

    CSharedTopology& shared = Topology();
    const auto& vertices = shared.GetSharedVertexLumps(false);
    const auto& triangles = shared.GetSharedTriangleLumps(false);
    const std::uint32_t count = triangles.GetSize();
    if (count > static_cast<std::uint32_t>(std::numeric_limits<LONG>::max()))
    {
        return CStoreMethod::Fail(*this, vxError64);
    }
    // Each vertex's cell and whether the cell's vertex is disabled, looked up once: a vertex is a
    // corner of up to six triangles. x is -1 for a vertex on no cell.
    struct SVertexCell
    {
        int x = -1;
        int y = -1;
        bool disabled = false;
    };
    std::vector<SVertexCell> vertexCell;
    if (placeable)
    {
        vertexCell.assign(vertices.GetSize(), SVertexCell{});
        for (std::uint32_t v = 0; v < vertices.GetSize(); ++v)
        {
            int x = 0;
            int y = 0;
            if (TextureToCell(m_dataVertexLUT, vertices[v].pixel.u * width, vertices[v].pixel.v * height, x,
                              y))
            {
                vertexCell[v] = {x, y, vertexCells.GetAt(x, y, 0) < 0};
            }
        }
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
            // A corner outside the vertex array sits on no cell.
            onQuad = Inside(corners[k], vertices.GetSize()) &&
                     vertexCell[static_cast<std::uint32_t>(corners[k])].x >= 0;
            if (!onQuad)
            {
                break;
            }
            const SVertexCell& cell = vertexCell[static_cast<std::uint32_t>(corners[k])];
            const int x = cell.x;
            const int y = cell.y;
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
            yMin = std::min(yMin, y);
            yMax = std::max(yMax, y);
            cornerRows[k] = y;
            isCulled = isCulled || cell.disabled;
        }
        isCulled = isCulled || culled.count(d) != 0;
        const auto index = static_cast<int>(d);
        if (onQuad && xMax - xMin == 1 && yMax - yMin == 1)
        {
            const int onTop = (cornerRows[0] == yMin) + (cornerRows[1] == yMin) + (cornerRows[2] == yMin);
            cells.Cell(xMin, yMin, onTop == 2 ? 0 : 1) = isCulled ? -index : index;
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

HRESULT CScan::ComputeRawTopology(LONG nCombine, LONG bRaw)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::ComputeRawTopology");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (bRaw == 0)
            {
                m_topologyKind = kStoredTopology;
                CSharedTopology& shared = Topology();
                if (shared.SharedTopologyKind() == kStoredTopology &&
                    shared.TopologyOwnerGUID({}) == m_properties.guid)
                {
                    return S_OK;
                }
                // A stored mesh that cannot be read is reported, never left loaded as the scan's.
                const HRESULT hr = _doReadTopology();
                return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
            }
            if (nCombine < 0 || nCombine > std::numeric_limits<SHORT>::max())
            {
                return CStoreMethod::Fail(*this, vxErrorInvalidArgument);
            }
            CScanParms parms;
            if (!ReadRawTopologySetting(parms.m_filter))
            {
                SetRawTopologyDefaults(parms.m_filter);
            }
            parms.m_filter.processing_mode = 1;
            parms.m_filter.auto_trim = 0;
            if (nCombine != 0)
            {
                parms.m_filter.decimation = static_cast<SHORT>(nCombine);
                parms.m_filter.enable_decimate = nCombine > 1 ? 1 : 0;
            }
            m_topologyKind = kRawTopology;
            const HRESULT hr = Filter(&parms.m_filter);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            return hr == S_FALSE ? S_FALSE : S_OK;
        });
}

HRESULT CScan::ProcessTopology(LONG bComputeLUT, LONG bComputeNormals, LONG deburRepeat)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::ProcessTopology");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = LoadTopology(1);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            m_bInitialized = 0;
            const CModelUpdateScope<CScan> scope(this, vxUpdateTopology, vxScan, EventsEnabled());
            hr = RunScanStep(__LINE__, "Error in RemoveDisabledTopology",
                             [&] { return RemoveDisabledTopology(); });
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            trace.WriteLine(u"Removed disabled topology.", 2);

            const CMatrix<int, 2, 0>& cells = m_dataTriangleLUT.m_cells;
            const bool tableEmpty = cells.CountNonNull(0) == 0 && cells.CountNonNull(1) == 0 &&
                                    m_dataTriangleLUT.m_indices.GetSize() == 0;
            const bool gridded = m_dataTexture.m_width != 0 && m_dataTexture.m_height != 0;
            const bool resetTriangles = gridded && tableEmpty;
            const bool resetLUT = gridded && bComputeLUT == 1;
            const VXFilterParms& stored = m_dataParms.m_filter;
            const float factor = stored.decimation >= 2 ? static_cast<float>(stored.decimation) : 1.0f;
            const auto repeat = static_cast<std::uint16_t>(
                std::min<std::int64_t>(std::llabs(std::int64_t{deburRepeat}), 0xFFFF));
            hr = RunScanStep(__LINE__, "Error in Generate Topology",
                             [&]
                             {
                                 return GenerateTopology(
                                     false, resetTriangles, resetLUT, resetLUT, bComputeNormals == 1,
                                     stored.cull_max_triangle_degrees * 0.017453292519943295,
                                     stored.cull_max_triangle_length * factor, 2, 2, repeat);
                             });
            if (hr == S_OK)
            {
                trace.WriteLine(u"Topology reprocessing ok.", 2);
            }
            return hr;
        });
}

HRESULT CScan::RemoveDisabledTopology()
{
    CMethodTrace trace(this, u"CScan::RemoveDisabledTopology");
    const auto topologyLock = LockTopology();
    CMatrix<int, 2, 0>& triangleCells = m_dataTriangleLUT.m_cells;
    CLumpArrayEx<LONG>& zipperTriangles = m_dataTriangleLUT.m_indices;
    const int umax = triangleCells.GetWidth();
    const int vmax = triangleCells.GetHeight();
    if (umax == 0 && vmax == 0 && zipperTriangles.GetSize() == 0)
    {
        return S_FALSE;
    }
    return RunScanStep(
        __LINE__, "Error in RemoveDisabledTopology()",
        [&]() -> HRESULT
        {
            // The raw samples behind the disabled vertices are disabled and stored; a failure there
            // leaves the mesh to compact.
            DisableRawPixels();
            CSharedTopology& shared = Topology();
            auto& vertices = shared.GetSharedVertexLumps(false);
            auto& triangles = shared.GetSharedTriangleLumps(false);
            const std::uint32_t vertexCount = vertices.GetSize();
            const std::uint32_t triangleCount = triangles.GetSize();
            trace.LogResult(u"umax = %d", umax, 2);
            trace.LogResult(u"vmax = %d", vmax, 2);
            std::vector<char> removed(triangleCount, 0);
            // The triangle cells are written directly below; what the grid caches of them goes now.
            triangleCells.ClearEdgeCounts();
            const auto tag = [&](LONG& entry)
            {
                if (entry < 0)
                {
                    if (static_cast<std::uint32_t>(-static_cast<std::int64_t>(entry)) < triangleCount)
                    {
                        removed[static_cast<std::uint32_t>(-static_cast<std::int64_t>(entry))] = 1;
                    }
                    entry = 0;
                }
            };
            RunScanStep(__LINE__, "Error looping to tag disabled triangles",
                        [&]
                        {
                            // Row after row, as the cells lie in memory.
                            for (int y = 0; y < vmax; ++y)
                            {
                                for (int x = 0; x < umax; ++x)
                                {
                                    for (int layer = 0; layer < 2; ++layer)
                                    {
                                        int& cell = triangleCells.Cell(x, y, layer);
                                        LONG entry = cell;
                                        if (entry < 0)
                                        {
                                            tag(entry);
                                            cell = 0;
                                        }
                                    }
                                }
                            }
                            trace.LogResult(u"imax = %d", static_cast<int>(zipperTriangles.GetSize()), 2);
                            for (std::uint32_t i = 0; i < zipperTriangles.GetSize(); ++i)
                            {
                                tag(zipperTriangles[i]);
                            }
                        });

            // Every vertex a kept triangle uses stays, the placeholder always; the others go and the
            // vertex array shrinks to the vertices kept.
            std::vector<char> used(vertexCount, 0);
            if (vertexCount > 0)
            {
                used[0] = 1;
            }
            for (std::uint32_t t = 1; t < triangleCount; ++t)
            {
                const VXTriangle& corners = triangles[t].triangle;
                for (const LONG corner : {corners.a, corners.b, corners.c})
                {
                    if (removed[t] == 0 && Inside(corner, vertexCount))
                    {
                        used[static_cast<std::uint32_t>(corner)] = 1;
                    }
                }
            }
            std::vector<LONG> newVertexPos(vertexCount, 0);
            std::uint32_t keptVertices = 0;
            RunScanStep(__LINE__, "Error copying non-disabled vertices indices",
                        [&]
                        {
                            for (std::uint32_t v = 0; v < vertexCount; ++v)
                            {
                                if (used[v] != 0)
                                {
                                    newVertexPos[v] = static_cast<LONG>(keptVertices);
                                    vertices[keptVertices++] = vertices[v];
                                }
                            }
                            vertices.SetSize(keptVertices);
                        });
            std::vector<LONG> newTrianglePos(triangleCount, 0);
            RunScanStep(__LINE__, "Error looping to fill new_triangles",
                        [&]
                        {
                            std::uint32_t kept = 0;
                            const auto remap = [&](LONG corner) {
                                return Inside(corner, vertexCount)
                                           ? newVertexPos[static_cast<std::uint32_t>(corner)]
                                           : 0;
                            };
                            for (std::uint32_t t = 0; t < triangleCount; ++t)
                            {
                                if (removed[t] != 0)
                                {
                                    continue;
                                }
                                newTrianglePos[t] = static_cast<LONG>(kept);
                                CTopologyTriangle triangle = triangles[t];
                                triangle.triangle =
                                    VXTriangle{remap(triangle.triangle.a), remap(triangle.triangle.b),
                                               remap(triangle.triangle.c)};
                                triangles[kept++] = triangle;
                            }
                            triangles.SetSize(kept);
                        });
            const auto newTriangle = [&](LONG t)
            { return Inside(t, triangleCount) ? newTrianglePos[static_cast<std::uint32_t>(t)] : 0; };
            RunScanStep(__LINE__, "Error updating triangle LUT",
                        [&]
                        {
                            // Row after row, as the cells lie in memory.
                            for (int y = 0; y < vmax; ++y)
                            {
                                for (int x = 0; x < umax; ++x)
                                {
                                    for (int layer = 0; layer < 2; ++layer)
                                    {
                                        int& cell = triangleCells.Cell(x, y, layer);
                                        if (cell > 0)
                                        {
                                            cell = newTriangle(cell);
                                        }
                                    }
                                }
                            }
                        });
            RunScanStep(__LINE__, "Error getting new zipper triangles",
                        [&] { Renumber(zipperTriangles, newTriangle); });
            RunScanStep(__LINE__, "Error updating vertex LUT",
                        [&]
                        {
                            CMatrix<int, 1, 0>& vertexCells = m_dataVertexLUT.m_cells;
                            for (int y = 0; y < vertexCells.GetHeight(); ++y)
                            {
                                for (int x = 0; x < vertexCells.GetWidth(); ++x)
                                {
                                    const LONG entry = vertexCells.GetAt(x, y, 0);
                                    if (entry != 0)
                                    {
                                        vertexCells.SetAt(
                                            x, y, 0,
                                            entry > 0 && Inside(entry, vertexCount)
                                                ? newVertexPos[static_cast<std::uint32_t>(entry)]
                                                : 0);
                                    }
                                }
                            }
                        });
            RunScanStep(__LINE__, "Error updating zipper vertex lookup vector",
                        [&]
                        {
                            Renumber(m_dataVertexLUT.m_indices,
                                     [&](LONG v) {
                                         return Inside(v, vertexCount)
                                                    ? newVertexPos[static_cast<std::uint32_t>(v)]
                                                    : 0;
                                     });
                        });
            _doUpdateDuplicates(newVertexPos);
            return S_OK;
        });
}

HRESULT CScan::_doRemoveCulledTriangleVertices()
{
    CMethodTrace trace(this, u"CScan::_doRemoveCulledTriangleVertices");
    return RunScanStep(__LINE__, "Error in _doRemoveCulledTriangleVertices",
                       [&]() -> HRESULT
                       {
                           CSharedTopology& shared = Topology();
                           const auto& vertices = shared.GetSharedVertexLumps(false);
                           const auto& triangles = shared.GetSharedTriangleLumps(false);
                           const std::uint32_t vertexCount = vertices.GetSize();
                           const std::uint32_t triangleCount = triangles.GetSize();
                           std::vector<char> placed(triangleCount, 0);
                           const auto mark = [&](LONG t)
                           {
                               if (t > 0 && Inside(t, triangleCount))
                               {
                                   placed[static_cast<std::uint32_t>(t)] = 1;
                               }
                           };
                           const CMatrix<int, 2, 0>& triangleCells = m_dataTriangleLUT.m_cells;
                           for (int y = 0; y < triangleCells.GetHeight(); ++y)
                           {
                               for (int x = 0; x < triangleCells.GetWidth(); ++x)
                               {
                                   mark(triangleCells.GetAt(x, y, 0));
                                   mark(triangleCells.GetAt(x, y, 1));
                               }
                           }
                           for (std::uint32_t i = 0; i < m_dataTriangleLUT.m_indices.GetSize(); ++i)
                           {
                               mark(m_dataTriangleLUT.m_indices[i]);
                           }
                           // The culled triangles around each vertex, only for the vertices of culled
                           // triangles.
                           std::map<LONG, std::set<std::uint32_t>> around;
                           RunScanStep(__LINE__, "Error inserting into disabled vertex map",
                                       [&]
                                       {
                                           for (std::uint32_t t = 1; t < triangleCount; ++t)
                                           {
                                               const VXTriangle& c = triangles[t].triangle;
                                               if (placed[t] == 0 && Inside(c.a, vertexCount) &&
                                                   Inside(c.b, vertexCount) && Inside(c.c, vertexCount))
                                               {
                                                   around[c.a].insert(t);
                                                   around[c.b].insert(t);
                                                   around[c.c].insert(t);
                                               }
                                           }
                                       });
                           std::set<LONG> chosen;
                           RunScanStep(__LINE__, "Error erasing from disabled vertex map",
                                       [&]
                                       {
                                           for (std::size_t more = 3; more-- > 0;)
                                           {
                                               for (auto& [vertex, culled] : around)
                                               {
                                                   if (culled.size() <= more)
                                                   {
                                                       continue;
                                                   }
                                                   chosen.insert(vertex);
                                                   for (const std::uint32_t t : culled)
                                                   {
                                                       const VXTriangle& c = triangles[t].triangle;
                                                       for (const LONG other : {c.a, c.b, c.c})
                                                       {
                                                           if (other != vertex)
                                                           {
                                                               around[other].erase(t);
                                                           }
                                                       }
                                                   }
                                                   culled.clear();
                                               }
                                           }
                                       });
                           const auto disable = [&](LONG v)
                           {
                               if (v > 0 && Inside(v, vertices.GetSize()) && chosen.count(v) != 0)
                               {
                                   VXPixel pixel = vertices[static_cast<std::uint32_t>(v)].pixel;
                                   DisableVertex(&pixel);
                               }
                           };
                           RunScanStep(__LINE__, "Error disabling vertices",
                                       [&]
                                       {
                                           const CMatrix<int, 1, 0>& cells = m_dataVertexLUT.m_cells;
                                           for (int x = 0; x < cells.GetWidth(); ++x)
                                           {
                                               for (int y = 0; y < cells.GetHeight(); ++y)
                                               {
                                                   disable(cells.GetAt(x, y, 0));
                                               }
                                           }
                                       });
                           RunScanStep(__LINE__, "Error disabling zipper vertices",
                                       [&]
                                       {
                                           for (std::uint32_t i = 0; i < m_dataVertexLUT.m_indices.GetSize();
                                                ++i)
                                           {
                                               disable(m_dataVertexLUT.m_indices[i]);
                                           }
                                       });
                           return S_OK;
                       });
}

HRESULT CScan::_doUpdateDuplicates(const std::vector<LONG>& newVertexPos)
{
    CMethodTrace trace(this, u"CScan::_doUpdateDuplicates");
    CComPtr<IFamily> parent;
    HRESULT hr = get_Parent(&parent);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    auto* family = dynamic_cast<CFamily*>(parent.Get());
    if (family == nullptr)
    {
        return S_OK;
    }
    LONG position = -1;
    const std::u16string guid(m_properties.guid.begin(), m_properties.guid.end());
    hr = parent->get_FindScanGUID(CComBSTR(guid.c_str()), &position);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    const auto renumber = [&](LONG& item)
    {
        item = Inside(item, static_cast<std::uint32_t>(newVertexPos.size()))
                   ? newVertexPos[static_cast<std::size_t>(item)]
                   : 0;
        return item > 0;
    };
    std::vector<VXCorrespondence> kept;
    bool changed = false;
    for (VXCorrespondence record : family->GetDuplicates())
    {
        const VXCorrespondence before = record;
        const bool stays = record.scan1 == position   ? renumber(record.item1)
                           : record.scan2 == position ? renumber(record.item2)
                                                      : true;
        changed = changed || !stays || record.item1 != before.item1 || record.item2 != before.item2;
        if (stays)
        {
            kept.push_back(record);
        }
    }
    if (!changed)
    {
        return S_OK;
    }
    hr = family->PutDuplicates(std::move(kept));
    return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
}

HRESULT CScan::_doUpdateTopology()
{
    CMethodTrace trace(this, u"CScan::_doUpdateTopology");
    return RunScanStep(__LINE__, "Error in _doUpdateTopology()",
                       [&]() -> HRESULT
                       {
                           // A failure to store the mesh is reported: the edit is not on file.
                           HRESULT hr = _doWriteTopology();
                           if (FAILED(hr))
                           {
                               return hr;
                           }
                           hr = _doInvalidateLOD();
                           if (SUCCEEDED(hr))
                           {
                               hr = _doUpdateCounts();
                           }
                           return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
                       });
}

namespace
{
pnt3d<float, 0> PointOf(const VXPoint& p)
{
    return pnt3d<float, 0>{p.x, p.y, p.z, 1};
}

// True when the two points are at most 0.001 apart (less than that with `strict`).
bool Near(const pnt3d<float, 0>& a, const VXPoint& b, bool strict)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    return strict ? distance < 0.001f : distance <= 0.001f;
}
} // namespace

HRESULT CScan::FindCornerVertex(float tu, float tv, const VXPoint& point, bool checkGridPoint, LONG& index,
                                bool& onDisabled)
{
    index = 0;
    onDisabled = false;
    LONG mu = 0;
    LONG mv = 0;
    const HRESULT hr = _doTexture2Matrix(tu, tv, mu, mv);
    if (FAILED(hr))
    {
        return hr;
    }
    const auto& vertices = Topology().GetSharedVertexLumps(false);
    const std::uint32_t count = vertices.GetSize();
    const CMatrix<int, 1, 0>& cells = m_dataVertexLUT.m_cells;
    if (hr == S_OK && mu >= 0 && mv >= 0 && mu < cells.GetWidth() && mv < cells.GetHeight())
    {
        const LONG value = cells.GetAt(mu, mv, 0);
        // A disabled vertex, or a value naming no vertex, is no corner to take.
        if (value < 0 || (value > 0 && !Inside(value, count)))
        {
            onDisabled = true;
            return S_OK;
        }
        if (value > 0 &&
            (!checkGridPoint || Near(vertices[static_cast<std::uint32_t>(value)].point, point, true)))
        {
            index = value;
            return S_OK;
        }
    }
    const CLumpArrayEx<LONG>& zipper = m_dataVertexLUT.m_indices;
    for (std::uint32_t i = 0; i < zipper.GetSize(); ++i)
    {
        const LONG candidate = zipper[i];
        if (candidate > 0 && Inside(candidate, count) &&
            Near(vertices[static_cast<std::uint32_t>(candidate)].point, point, false))
        {
            index = candidate;
            return S_OK;
        }
    }
    return S_OK;
}

HRESULT CScan::AddTriangleT(float tu1, float tv1, VXPoint* pPoint1, float tu2, float tv2, VXPoint* pPoint2,
                            float tu3, float tv3, VXPoint* pPoint3)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::AddTriangleT");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const VXPoint* points[3] = {pPoint1, pPoint2, pPoint3};
            const char16_t* names[3] = {u"CScan::AddTriangleT (pPoint1)", u"CScan::AddTriangleT (pPoint2)",
                                        u"CScan::AddTriangleT (pPoint3)"};
            for (int k = 0; k < 3; ++k)
            {
                if (points[k] == nullptr)
                {
                    return CStoreMethod::InvalidPointer(trace, names[k]);
                }
            }
            HRESULT hr = LoadTopology(1);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            const float tu[3] = {tu1, tu2, tu3};
            const float tv[3] = {tv1, tv2, tv3};
            // A corner on a disabled vertex is refused before anything is added.
            for (int k = 0; k < 3; ++k)
            {
                LONG index = 0;
                bool onDisabled = false;
                hr = FindCornerVertex(tu[k], tv[k], *points[k], false, index, onDisabled);
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
                if (onDisabled)
                {
                    return CStoreMethod::Fail(*this, vxErrorIndexOutOfRange);
                }
            }
            CSharedTopology& shared = Topology();
            auto& vertices = shared.GetSharedVertexLumps(false);
            auto& triangles = shared.GetSharedTriangleLumps(false);
            CTopologyTriangle added{};
            added.normal =
                CSharedTopology::TriangleNormal(PointOf(*pPoint1), PointOf(*pPoint2), PointOf(*pPoint3));
            LONG corners[3] = {0, 0, 0};
            int newCorners = 0;
            for (int k = 0; k < 3; ++k)
            {
                VXPixel pixel{};
                hr = _doTexture2Pixel(tu[k], tv[k], pixel);
                bool onDisabled = false;
                if (SUCCEEDED(hr))
                {
                    hr = FindCornerVertex(tu[k], tv[k], *points[k], false, corners[k], onDisabled);
                }
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
                if (corners[k] != 0)
                {
                    continue;
                }
                const std::uint32_t index = vertices.GetSize();
                if (index >= static_cast<std::uint32_t>(std::numeric_limits<LONG>::max()))
                {
                    return CStoreMethod::Fail(*this, vxError64);
                }
                CTopologyVertex vertex;
                vertex.pixel = pixel;
                vertex.point = PointOf(*points[k]);
                vertex.normal = added.normal;
                vertices.SetAtGrow(index, vertex);
                corners[k] = static_cast<LONG>(index);
                m_dataVertexLUT.m_indices.SetAtGrow(m_dataVertexLUT.m_indices.GetSize(), corners[k]);
                ++newCorners;
            }
            if (newCorners < 2)
            {
                // Around each existing corner, the first triangle met that holds it; met again at a
                // second corner, it shares an edge with the new triangle, running the same way or not.
                int same = 0;
                int opposite = 0;
                std::int64_t remembered = -1;
                for (int k = 0; k < 3; ++k)
                {
                    const LONG corner = corners[k];
                    const LONG next = corners[(k + 1) % 3];
                    const LONG previous = corners[(k + 2) % 3];
                    for (std::int64_t t = static_cast<std::int64_t>(triangles.GetSize()) - 1; t >= 0; --t)
                    {
                        const VXTriangle& other = triangles[static_cast<std::uint32_t>(t)].triangle;
                        const LONG ring[3] = {other.a, other.b, other.c};
                        const int at = ring[0] == corner   ? 0
                                       : ring[1] == corner ? 1
                                       : ring[2] == corner ? 2
                                                           : -1;
                        if (at < 0)
                        {
                            continue;
                        }
                        if (remembered < 0)
                        {
                            remembered = t;
                        }
                        else if (remembered == t)
                        {
                            const bool sameWay = ring[(at + 1) % 3] == next || ring[(at + 2) % 3] == previous;
                            ++(sameWay ? same : opposite);
                        }
                    }
                }
                if (same > 0 && opposite > 0)
                {
                    return S_FALSE;
                }
                if (same > 0)
                {
                    std::swap(corners[0], corners[2]);
                    added.normal = vec3d<float, 0>{-added.normal.i, -added.normal.j, -added.normal.k, 0};
                }
            }
            if (corners[0] == corners[1] || corners[1] == corners[2] || corners[0] == corners[2])
            {
                return S_FALSE;
            }
            added.triangle = VXTriangle{corners[0], corners[1], corners[2]};
            const std::uint32_t index = triangles.GetSize();
            if (index >= static_cast<std::uint32_t>(std::numeric_limits<LONG>::max()))
            {
                return CStoreMethod::Fail(*this, vxError64);
            }
            triangles.SetAtGrow(index, added);
            m_dataTriangleLUT.m_indices.SetAtGrow(m_dataTriangleLUT.m_indices.GetSize(),
                                                  static_cast<LONG>(index));
            hr = _doUpdateCounts();
            if (SUCCEEDED(hr))
            {
                hr = _doInvalidateLOD();
            }
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CScan::GetNewTriangleABC(float tu1, float tv1, VXPoint* pPoint1, float tu2, float tv2,
                                 VXPoint* pPoint2, float tu3, float tv3, VXPoint* pPoint3, LONG* pA, LONG* pB,
                                 LONG* pC)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetNewTriangleABC");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const VXPoint* points[3] = {pPoint1, pPoint2, pPoint3};
            LONG* outputs[3] = {pA, pB, pC};
            const char16_t* names[6] = {
                u"CScan::GetNewTriangleABC (pPoint1)", u"CScan::GetNewTriangleABC (pPoint2)",
                u"CScan::GetNewTriangleABC (pPoint3)", u"CScan::GetNewTriangleABC (pA)",
                u"CScan::GetNewTriangleABC (pB)",      u"CScan::GetNewTriangleABC (pC)"};
            for (int k = 0; k < 6; ++k)
            {
                if (k < 3 ? points[k] == nullptr : outputs[k - 3] == nullptr)
                {
                    return CStoreMethod::InvalidPointer(trace, names[k]);
                }
            }
            *pA = *pB = *pC = 0;
            const HRESULT loaded = LoadTopology(1);
            if (FAILED(loaded))
            {
                return CStoreMethod::Fail(*this, loaded);
            }
            const float tu[3] = {tu1, tu2, tu3};
            const float tv[3] = {tv1, tv2, tv3};
            const std::uint32_t count = Topology().GetSharedVertexLumps(false).GetSize();
            LONG newCorners = 0;
            for (int k = 0; k < 3; ++k)
            {
                bool onDisabled = false;
                const HRESULT hr = FindCornerVertex(tu[k], tv[k], *points[k], true, *outputs[k], onDisabled);
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
                if (*outputs[k] == 0)
                {
                    *outputs[k] = static_cast<LONG>(count) + newCorners++;
                }
            }
            return UnloadIfLoaded(loaded);
        });
}
