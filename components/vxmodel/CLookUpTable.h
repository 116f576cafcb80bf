#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"
#include "components/vxmodel/CLumpArrayEx.h"
#include "framework/scan_framework/scanappframework/Matrix.h"

#include <cstdint>
#include <utility>
#include <vector>

// A look-up table from a scan's grid cells to its mesh: N mesh indices per cell (0 for none; a
// negated index marks a disabled entry), the index list of its zipper entries and two lists of
// extents, each a (maximum, minimum) pair. The vertex and the triangle table differ only in N.
template <int N> class CLookUpTable
{
public:
    static constexpr std::uint32_t kIndexLumpSize = 65536;

    CLookUpTable() { m_cells.SetNullUse(true, 0); }

    // Empties the table and gives its memory back.
    HRESULT Clear()
    {
        std::vector<std::pair<float, float>>().swap(m_extentsU);
        std::vector<std::pair<float, float>>().swap(m_extentsV);
        m_indices.RemoveAll();
        m_cells.Clear();
        return S_OK;
    }

    std::int32_t m_leading = 0;
    CMatrix<int, N, 0> m_cells;
    CLumpArrayEx<LONG> m_indices{kIndexLumpSize};
    std::vector<std::pair<float, float>> m_extentsU;
    std::vector<std::pair<float, float>> m_extentsV;
};
