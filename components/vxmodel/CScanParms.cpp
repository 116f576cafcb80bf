#include "components/vxmodel/CScanParms.h"

#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/StoreMethod.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

void CScanParms::SetDefaults()
{
    m_depth = VXDepthParms{};
    m_depth.enable_red_only = 1;
    m_depth.uScale = 1;
    m_depth.vScale = 1;

    VXFilterParms& f = m_filter;
    f = VXFilterParms{};
    f.cull_max_triangle_degrees = 75.0f;
    f.cull_max_triangle_length = 0.025f;
    f.convolve_width = 3;
    f.convolve_height = 3;
    f.convolve_horiz_weight = 0.5f;
    f.convolve_vert_weight = 0.5f;
    f.decimation = 1;
    f.despeckle_min_empty_neighbors = 5;
    f.median_width = 3;
    f.median_height = 3;
    f.outlier_width = 3;
    f.outlier_height = 3;
    f.patch_min_nonempty_neighbors = 6;
    f.run_curvature_filter = 1;
    f.curvflt_diskconst1 = 10;
    f.curvflt_diskconst2 = 5;
    f.median_th = 3;
    f.cropROI_left = -1;
    f.cropROI_right = -1;
    f.cropROI_top = -1;
    f.cropROI_bottom = -1;
    f.nLowResScale = 1;
    f.lod_preserve_edges = 1;
    f.nLowResScaleU = 1;
    f.nLowResScaleV = 1;
}

namespace
{
// How a field of the record lies in the "Parms" stream.
enum class EStored
{
    Long,
    Float,
    Short,
    // A long field stored as a short and sign-extended when read.
    ShortLong,
    // A long yes/no field stored as the short 1 when it is exactly 1, 0 otherwise; any non-zero short
    // reads as 1.
    Flag,
};

struct SStoredField
{
    EStored stored;
    bool inFilter;
    std::size_t offset;
    LONG version;
};

#define DEPTH(kind, field, version)                                                                          \
    SStoredField                                                                                             \
    {                                                                                                        \
        EStored::kind, false, offsetof(VXDepthParms, field), version                                         \
    }
#define FILTER(kind, field, version)                                                                         \
    SStoredField                                                                                             \
    {                                                                                                        \
        EStored::kind, true, offsetof(VXFilterParms, field), version                                         \
    }

// The stream's fields after the version and the value 238, in stream order.
constexpr SStoredField kStoredFields[] = {
    DEPTH(Long, w, 1),
    DEPTH(Long, h, 1),
    DEPTH(Long, top, 1),
    DEPTH(Long, bottom, 1),
    DEPTH(Long, left, 1),
    DEPTH(Long, right, 1),
    DEPTH(Float, yMin, 1),
    DEPTH(Float, yMax, 1),
    DEPTH(Float, zMin, 1),
    DEPTH(Float, zMax, 1),
    DEPTH(Flag, enable_red_only, 1),
    DEPTH(ShortLong, uScale, 1),
    DEPTH(ShortLong, vScale, 1),
    FILTER(Flag, enable_archipelago, 1),
    FILTER(Flag, enable_convolve, 1),
    FILTER(Flag, enable_decimate, 1),
    FILTER(Flag, enable_despeckle, 1),
    FILTER(Flag, enable_interpolate, 1),
    FILTER(Flag, enable_median, 1),
    FILTER(Flag, enable_outlier, 1),
    FILTER(Flag, enable_patch, 1),
    FILTER(Float, cull_max_triangle_degrees, 1),
    FILTER(Float, cull_max_triangle_length, 1),
    FILTER(Short, debur_ortho_gap, 1),
    FILTER(Short, debur_diag_gap, 1),
    FILTER(Short, debur_repeat, 1),
    FILTER(Short, archipelago_ortho_gap, 1),
    FILTER(Short, archipelago_diag_gap, 1),
    FILTER(Short, convolve_width, 1),
    FILTER(Short, convolve_height, 1),
    FILTER(Float, convolve_horiz_weight, 1),
    FILTER(Float, convolve_vert_weight, 1),
    FILTER(Short, convolve_repeat, 1),
    FILTER(Short, decimation, 1),
    FILTER(Short, despeckle_min_empty_neighbors, 1),
    FILTER(Short, despeckle_repeat, 1),
    FILTER(Short, interpolate_horiz_gap, 1),
    FILTER(Short, interpolate_vert_gap, 1),
    FILTER(Short, interpolate_diag_gap, 1),
    FILTER(Float, interpolate_horiz_weight, 1),
    FILTER(Float, interpolate_vert_weight, 1),
    FILTER(Float, interpolate_diag_weight, 1),
    FILTER(Short, median_width, 1),
    FILTER(Short, median_height, 1),
    FILTER(Float, outlier_threshold, 1),
    FILTER(Short, outlier_width, 1),
    FILTER(Short, outlier_height, 1),
    FILTER(Short, patch_min_nonempty_neighbors, 1),
    FILTER(Short, patch_repeat, 1),
    FILTER(Flag, run_curvature_filter, 1),
    FILTER(Flag, use_red_only, 1),
    FILTER(Flag, run_contrast_artifact_filter, 1),
    FILTER(Flag, non_demosaiced, 1),
    FILTER(Float, curvflt_X, 1),
    FILTER(Float, curvflt_Y, 1),
    FILTER(Float, curvflt_Z, 1),
    FILTER(Float, curvflt_fx1, 1),
    FILTER(Float, curvflt_fx2, 1),
    FILTER(Short, curvflt_diskconst1, 1),
    FILTER(Short, curvflt_diskconst2, 1),
    FILTER(Long, median_th, 1),
    FILTER(Float, nominal_depth, 1),
    FILTER(Flag, run_shading_field_removal, 1),
    FILTER(Flag, run_texture_artifact_removal, 1),
    FILTER(Short, simple_smoothing_level, 2),
    FILTER(Short, simple_hole_filling_level, 2),
    FILTER(Long, cropROI_left, 3),
    FILTER(Long, cropROI_right, 3),
    FILTER(Long, cropROI_top, 3),
    FILTER(Long, cropROI_bottom, 3),
    FILTER(Long, nLowResScale, 4),
    FILTER(Float, curvflt_fx3, 5),
    FILTER(Float, curvflt_fx4, 5),
    FILTER(Flag, lod_initialized, 6),
    FILTER(Flag, lod_preserve_edges, 6),
    FILTER(Long, lod_cycles, 6),
    FILTER(Float, lod_tolerance, 6),
    FILTER(Long, bHDScan, 7),
    FILTER(Long, reserved1, 7),
    FILTER(Long, reserved2, 7),
    FILTER(Long, bSendRedChOnly, 7),
    FILTER(Long, nLowResScaleU, 7),
    FILTER(Long, nLowResScaleV, 7),
};

#undef DEPTH
#undef FILTER

constexpr LONG StoredBytes(EStored stored)
{
    return stored == EStored::Long || stored == EStored::Float ? 4 : 2;
}

constexpr LONG LayoutBytes()
{
    LONG bytes = 8;
    for (const SStoredField& field : kStoredFields)
    {
        bytes += StoredBytes(field.stored);
    }
    return bytes;
}
static_assert(LayoutBytes() == CScanParms::kStreamBytes);

// The value 238 that follows the version: the bytes after it.
constexpr LONG kStoredTail = CScanParms::kStreamBytes - 16;

template <class T> T Load(const std::uint8_t* record, std::size_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

template <class T> void Store(std::uint8_t* record, std::size_t offset, T value)
{
    std::memcpy(record + offset, &value, sizeof value);
}
} // namespace

HRESULT CScanParms::Write(IArchiveStream* stream) const
{
    if (stream == nullptr)
    {
        return E_POINTER;
    }
    const LONG header[] = {kVersion, kStoredTail};
    HRESULT hr = stream->put_Size(kStreamBytes);
    if (SUCCEEDED(hr))
    {
        hr = stream->put_Long(2, header);
    }
    for (const SStoredField& field : kStoredFields)
    {
        if (FAILED(hr))
        {
            break;
        }
        const auto* record = reinterpret_cast<const std::uint8_t*>(
            field.inFilter ? static_cast<const void*>(&m_filter) : static_cast<const void*>(&m_depth));
        switch (field.stored)
        {
        case EStored::Long:
        {
            const LONG value = Load<LONG>(record, field.offset);
            hr = stream->put_Long(1, &value);
            break;
        }
        case EStored::Float:
        {
            const FLOAT value = Load<FLOAT>(record, field.offset);
            hr = stream->put_Float(1, &value);
            break;
        }
        case EStored::Short:
        {
            const SHORT value = Load<SHORT>(record, field.offset);
            hr = stream->put_Short(1, &value);
            break;
        }
        case EStored::ShortLong:
        {
            const SHORT value = static_cast<SHORT>(Load<LONG>(record, field.offset));
            hr = stream->put_Short(1, &value);
            break;
        }
        case EStored::Flag:
        {
            const SHORT value = Load<LONG>(record, field.offset) == 1 ? 1 : 0;
            hr = stream->put_Short(1, &value);
            break;
        }
        }
    }
    return SUCCEEDED(hr) ? hr : CStoreMethod::Fail(hr);
}

HRESULT CScanParms::Read(IArchiveStream* stream)
{
    if (stream == nullptr)
    {
        return E_POINTER;
    }
    LONG header[2] = {0, 0};
    HRESULT hr = stream->get_Long(2, header);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(hr);
    }
    const LONG version = header[0];
    for (const SStoredField& field : kStoredFields)
    {
        if (field.version > 1 && field.version > version)
        {
            break;
        }
        auto* record = reinterpret_cast<std::uint8_t*>(field.inFilter ? static_cast<void*>(&m_filter)
                                                                      : static_cast<void*>(&m_depth));
        if (field.stored == EStored::Long || field.stored == EStored::Float)
        {
            // Both are four bytes taken as they lie.
            LONG value = 0;
            hr = stream->get_Long(1, &value);
            if (SUCCEEDED(hr))
            {
                Store(record, field.offset, value);
            }
        }
        else
        {
            SHORT value = 0;
            hr = stream->get_Short(1, &value);
            if (SUCCEEDED(hr))
            {
                if (field.stored == EStored::Short)
                {
                    Store(record, field.offset, value);
                }
                else
                {
                    Store(record, field.offset,
                          field.stored == EStored::Flag ? LONG{value != 0 ? 1 : 0}
                                                        : static_cast<LONG>(value));
                }
            }
        }
        if (FAILED(hr))
        {
            return CStoreMethod::Fail(hr);
        }
    }
    if (version >= kVersion)
    {
        m_filter.auto_trim = 0;
        m_filter.restore_trim_data = 0;
        m_filter.processing_mode = 0;
    }
    return S_OK;
}

void CScanParms::SetFilterParms(const VXFilterParms& parms)
{
    const VXFilterParms stored = m_filter;
    m_filter = parms;
    m_filter.cropROI_left = stored.cropROI_left;
    m_filter.cropROI_right = stored.cropROI_right;
    m_filter.cropROI_top = stored.cropROI_top;
    m_filter.cropROI_bottom = stored.cropROI_bottom;
}

bool CScanParms::GetCropROI(LONG& left, LONG& top, LONG& right, LONG& bottom) const
{
    const VXFilterParms& f = m_filter;
    if (f.cropROI_bottom < 0 && f.cropROI_right < 0)
    {
        left = m_depth.left;
        top = m_depth.top;
        right = m_depth.right;
        bottom = m_depth.bottom;
        return true;
    }
    // The crop is kept in filtered-grid cells; a red-only grid takes every second pixel.
    const std::int64_t factor = m_depth.enable_red_only != 0 ? 2 : 1;
    const std::int64_t uStep = std::int64_t{m_depth.uScale} * factor;
    const std::int64_t vStep = std::int64_t{m_depth.vScale} * factor;
    left = static_cast<LONG>(f.cropROI_left * uStep + m_depth.left);
    right = static_cast<LONG>(f.cropROI_right * uStep + m_depth.left);
    top = static_cast<LONG>(f.cropROI_top * vStep + m_depth.top);
    bottom = static_cast<LONG>(f.cropROI_bottom * vStep + m_depth.top);
    return false;
}

LONG CScanParms::FilterBorder(const VXFilterParms& parms)
{
    LONG largest = parms.enable_despeckle == 1 || parms.enable_patch == 1 ? 3 : 0;
    for (const SHORT size : {parms.convolve_width, parms.convolve_height, parms.median_width,
                             parms.median_height, parms.outlier_width, parms.outlier_height})
    {
        largest = std::max<LONG>(largest, size);
    }
    return largest / 2;
}
