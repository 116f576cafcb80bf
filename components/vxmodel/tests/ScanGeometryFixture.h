#pragma once

// A scan whose mesh and look-up tables a test puts in place directly, and small meshes for it.

#include "components/vxmodel/CScan.h"
#include "components/vxmodel/IFamily.h"

#include "compat/com/ComObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// A scan whose mesh the test puts in place: loading answers `load` and unloading is counted.
class CFixtureScan : public CScan
{
public:
    HRESULT LoadTopology(LONG) override
    {
        if (onLoad)
        {
            onLoad();
        }
        return load;
    }
    HRESULT UnloadTopology(LONG) override
    {
        ++unloads;
        return S_OK;
    }
    HRESULT load = S_FALSE;
    int unloads = 0;
    // Runs on every load, as another scan's mesh would be replaced by this one's.
    std::function<void()> onLoad;
};

// A look-up matrix of width x height cells with the given values (row by row) and texture frame.
inline CMatrix<int, 1, 0> Cells(int width, int height, const std::vector<int>& values, int u0, int v0,
                                int step)
{
    CMatrix<int, 1, 0> cells(width, height, 0, true, 0);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            cells.SetAt(x, y, 0, values.empty() ? 0 : values[static_cast<std::size_t>(y * width + x)]);
        }
    }
    cells.SetFrame(u0, u0 + (width - 1) * step, v0, v0 + (height - 1) * step, step);
    return cells;
}

class CScanGeometryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CComObject<CFixtureScan>::CreateInstance(&m_scan));
        m_scan->AddRef();
        m_scan->m_dataTexture.m_width = 100;
        m_scan->m_dataTexture.m_height = 50;
    }
    void TearDown() override { m_scan->Release(); }

    CScanTexture& Texture() { return m_scan->m_dataTexture; }
    void SetCells(const CMatrix<int, 1, 0>& cells) { m_scan->m_dataVertexLUT.m_cells = cells; }
    // Vertices 1 .. n after the placeholder, vertex i at point (i, 2i, 3i) with normal (0, 0, 1).
    void SetVertices(std::uint32_t n)
    {
        auto& vertices = m_scan->Topology().GetSharedVertexLumps(true);
        vertices.SetSize(n + 1);
        for (std::uint32_t i = 1; i <= n; ++i)
        {
            const auto f = static_cast<float>(i);
            vertices[i].point = {f, 2 * f, 3 * f, 1};
            vertices[i].normal = {0, 0, 1, 0};
        }
    }
    CTopologyVertex& Vertex(std::uint32_t i) { return m_scan->Topology().GetSharedVertexLumps(false)[i]; }
    VXPoint PointT(float tu, float tv, HRESULT expected)
    {
        VXPoint point{-1, -1, -1};
        EXPECT_EQ(expected, m_scan->get_PointT(tu, tv, &point)) << tu << ", " << tv;
        return point;
    }

    // A flat grid of columns x rows vertices at z on scan: vertex (c, r) is 1 + r * columns + c, at
    // (c + xOffset, r, z) with texture position (10 c, 10 r) and normal (0, 0, 1) (or (0, 0, -1) with
    // flipped, whose triangles then turn the other way). Each quad holds two triangles.
    static void SetGrid(CScan& scan, int columns, int rows, float z, float xOffset, bool flipped = false)
    {
        scan.m_dataTexture.m_width = 100;
        scan.m_dataTexture.m_height = 50;
        auto& vertices = scan.Topology().GetSharedVertexLumps(true);
        vertices.SetSize(static_cast<std::uint32_t>(columns * rows + 1));
        std::vector<int> ids;
        CVertexLUT& lut = scan.m_dataVertexLUT;
        lut.Clear();
        for (int r = 0; r < rows; ++r)
        {
            for (int c = 0; c < columns; ++c)
            {
                const int id = 1 + r * columns + c;
                ids.push_back(id);
                CTopologyVertex& vertex = vertices[static_cast<std::uint32_t>(id)];
                vertex.pixel = {static_cast<float>(c) / 10, static_cast<float>(r) / 5};
                vertex.point = {static_cast<float>(c) + xOffset, static_cast<float>(r), z, 1};
                vertex.normal = {0, 0, flipped ? -1.0f : 1.0f, 0};
            }
        }
        lut.m_cells = Cells(columns, rows, ids, 0, 0, 10);
        for (int c = 0; c < columns; ++c)
        {
            lut.m_extentsU.emplace_back(static_cast<float>(c) + xOffset, static_cast<float>(c) + xOffset);
        }
        for (int r = 0; r < rows; ++r)
        {
            lut.m_extentsV.emplace_back(static_cast<float>(r), static_cast<float>(r));
        }
        auto& triangles = scan.Topology().GetSharedTriangleLumps(true);
        triangles.SetSize(1);
        CTriangleLUT& quads = scan.m_dataTriangleLUT;
        quads.Clear();
        quads.m_cells = CMatrix<int, 2, 0>(columns - 1, rows - 1, 0, true, 0);
        for (int r = 0; r + 1 < rows; ++r)
        {
            for (int c = 0; c + 1 < columns; ++c)
            {
                const LONG v00 = 1 + r * columns + c;
                const LONG v10 = v00 + 1;
                const LONG v01 = v00 + columns;
                const LONG v11 = v01 + 1;
                const VXTriangle pair[2] = {flipped ? VXTriangle{v00, v01, v10} : VXTriangle{v00, v10, v01},
                                            flipped ? VXTriangle{v10, v01, v11} : VXTriangle{v10, v11, v01}};
                for (int channel = 0; channel < 2; ++channel)
                {
                    const std::uint32_t e = triangles.GetSize();
                    triangles.SetSize(e + 1);
                    triangles[e].triangle = pair[channel];
                    quads.m_cells.SetAt(c, r, channel, static_cast<int>(e));
                }
            }
        }
    }

    CComObject<CFixtureScan>* m_scan = nullptr;
};
