#include "components/vxmodel/CVertexLUT.h"

#include "components/vxmodel/CSharedTopology.h"
#include "components/vxmodel/VXModelErrors.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
struct Sample
{
    float u, v; // texture position as a fraction of the image
    float x, y;
};

CLumpArrayEx<CTopologyVertex> Vertices(const std::vector<Sample>& samples)
{
    CLumpArrayEx<CTopologyVertex> vertices{CSharedTopology::kLumpSize};
    vertices.SetAtGrow(0, CTopologyVertex{});
    for (const Sample& s : samples)
    {
        CTopologyVertex vertex;
        vertex.pixel = {s.u, s.v};
        vertex.point = {s.x, s.y, 0, 1};
        vertices.SetAtGrow(vertices.GetSize(), vertex);
    }
    return vertices;
}

// Vertices on the given pixel columns and rows of a width x height texture, x and y the pixel.
std::vector<Sample> OnPixels(const std::vector<int>& columns, const std::vector<int>& rows, int width,
                             int height)
{
    std::vector<Sample> samples;
    for (int row : rows)
    {
        for (int column : columns)
        {
            samples.push_back({static_cast<float>(column) / static_cast<float>(width),
                               static_cast<float>(row) / static_cast<float>(height),
                               static_cast<float>(column), static_cast<float>(row)});
        }
    }
    return samples;
}

std::vector<LONG> Indices(const CVertexLUT& lut)
{
    std::vector<LONG> indices;
    for (std::uint32_t i = 0; i < lut.m_indices.GetSize(); ++i)
    {
        indices.push_back(lut.m_indices[i]);
    }
    return indices;
}

std::vector<float> Maxima(const std::vector<std::pair<float, float>>& extents)
{
    std::vector<float> maxima;
    for (const auto& e : extents)
    {
        maxima.push_back(e.first);
    }
    return maxima;
}

struct LatticeCase
{
    const char* name;
    std::vector<int> columns;
    std::vector<int> rows;
    int left, right, top, bottom, step;
    int cellsWide, cellsHigh;
    std::vector<float> columnX;
};

const LatticeCase kLattices[] = {
    {"every second pixel", {2, 4, 6, 8}, {0, 2, 4}, 2, 8, 0, 4, 2, 4, 3, {2, 4, 6, 8}},
    {"every third pixel", {1, 4, 7}, {3, 6}, 1, 7, 3, 6, 3, 3, 2, {1, 4, 7}},
    {"irregular columns", {1, 2, 5}, {0, 1}, 1, 5, 0, 1, 1, 5, 2, {1, 2, -FLT_MAX, -FLT_MAX, 5}},
};

TEST(CVertexLUTTest, CellsAreCroppedAndThinnedToTheirLattice)
{
    for (const LatticeCase& c : kLattices)
    {
        SCOPED_TRACE(c.name);
        CVertexLUT lut;
        ASSERT_EQ(lut.Build(Vertices(OnPixels(c.columns, c.rows, 10, 8)), 10, 8, false), S_OK);
        EXPECT_EQ(lut.m_cells.GetWidth(), c.cellsWide);
        EXPECT_EQ(lut.m_cells.GetHeight(), c.cellsHigh);
        EXPECT_EQ(lut.m_cells.GetFrameU(), c.left);
        EXPECT_EQ(lut.m_cells.GetFrameUEnd(), c.right);
        EXPECT_EQ(lut.m_cells.GetFrameV(), c.top);
        EXPECT_EQ(lut.m_cells.GetFrameVEnd(), c.bottom);
        EXPECT_EQ(lut.m_cells.GetFrameStep(), c.step);
        EXPECT_EQ(Maxima(lut.m_extentsU), c.columnX);
        EXPECT_EQ(lut.m_extentsV.size(), static_cast<std::size_t>(c.cellsHigh));
        EXPECT_TRUE(Indices(lut).empty());
        // The last vertex lies on the last lattice cell.
        EXPECT_EQ(lut.m_cells.GetAt(c.cellsWide - 1, c.cellsHigh - 1, 0),
                  static_cast<int>(c.columns.size() * c.rows.size()));
    }
}

TEST(CVertexLUTTest, VerticesOffThePixelsOrPastTheTextureGoToTheIndexList)
{
    const struct
    {
        const char* name;
        float u;
        bool onCell;
    } cases[] = {
        {"within 100 ulps of pixel 10", 10.00002f / 1000.0f, true},
        {"a third of a pixel off", 10.3f / 1000.0f, false},
        {"past the texture", 1.5f, false},
        {"not a number", std::nanf(""), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVertexLUT lut;
        // Vertex 1 pins the lattice at pixel (0, 0); vertex 2 is the one tried.
        ASSERT_EQ(lut.Build(Vertices({{0, 0, 0, 0}, {c.u, 0, 7, 0}}), 1000, 4, false), S_OK);
        EXPECT_EQ(Indices(lut), c.onCell ? std::vector<LONG>{} : std::vector<LONG>{2});
        // On the cell, columns 0 and 10 make a lattice of step 10.
        EXPECT_EQ(lut.m_cells.GetWidth(), c.onCell ? 2 : 1);
    }
}

TEST(CVertexLUTTest, ASimpleTableListsEveryVertexAndKeepsNoCells)
{
    const struct
    {
        const char* name;
        int width, height;
        bool simple;
    } cases[] = {
        {"decimated", 10, 8, true},
        {"no width", 0, 8, false},
        {"no height", 10, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVertexLUT lut;
        ASSERT_EQ(lut.Build(Vertices(OnPixels({0, 2}, {0, 2}, 10, 8)), c.width, c.height, c.simple), S_OK);
        EXPECT_EQ(lut.m_cells.GetWidth(), 0);
        EXPECT_EQ(Indices(lut), (std::vector<LONG>{1, 2, 3, 4}));
        EXPECT_EQ(lut.m_extentsU, (std::vector<std::pair<float, float>>(static_cast<std::size_t>(c.width),
                                                                        {-FLT_MAX, FLT_MAX})));
    }
}

TEST(CVertexLUTTest, NoVertexOnACellLeavesTheExtentsEmpty)
{
    CVertexLUT lut;
    ASSERT_EQ(lut.Build(Vertices({{0.05f / 10.0f + 0.31f, 0.31f, 1, 1}}), 10, 8, false), S_OK);
    EXPECT_EQ(Indices(lut), (std::vector<LONG>{1}));
    EXPECT_TRUE(lut.m_extentsU.empty());
    EXPECT_TRUE(lut.m_extentsV.empty());
}

TEST(CVertexLUTTest, APositionBeyond32BitsIsRefused)
{
    CVertexLUT lut;
    EXPECT_EQ(lut.Build(Vertices({{3.0e9f, 0, 0, 0}}), 1, 1, false), vxError64);
}
} // namespace
