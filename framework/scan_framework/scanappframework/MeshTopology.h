#pragma once

#include "framework/scan_framework/scanappframework/MeshGridView.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The triangles of a range grid and the numbering of the samples they use. Triangles are made cell
// by cell: each quad of four neighbouring samples gives up to two triangles whose edges are no
// longer than the gap limit, so holes and depth jumps in the scan stay open. Vertices are numbered
// in the order the triangle list first uses them, so the vertex list holds only used samples and
// the writers need no second pass.
class CMeshTopology
{
public:
    // Values of the vertex index of a cell that is not (yet) a numbered vertex.
    static constexpr std::int32_t kNullCell = -1;
    static constexpr std::int32_t kUnusedSample = -2;
    static constexpr std::int32_t kUsedSample = -3;
    static constexpr std::int32_t kNoTriangle = -1;

    struct SCell
    {
        std::int32_t x;
        std::int32_t y;
    };
    struct STriangle
    {
        SCell cells[3];
    };
    // (max, min) of one coordinate over the non-null cells of a row or column.
    struct SRange
    {
        double max;
        double min;
    };

    // Sizes the per-cell members for a grid and empties the lists.
    void Resize(std::int32_t width, std::int32_t height);
    void Clear();
    // Builds the topology of the grid from scratch. maxGap at or below 2^-52 means no limit. False
    // for a grid narrower or lower than 2 cells, or when stop was set (which is then cleared);
    // the lists are then empty or partly numbered and must not be written. Samples that are not
    // finite never join a triangle.
    bool Triangulate(const SMeshGridView& grid, double maxGap, std::atomic<bool>& stop);

    std::int32_t GetWidth() const { return m_width; }
    std::int32_t GetHeight() const { return m_height; }
    const std::vector<SCell>& GetVertices() const { return m_vertices; }
    const std::vector<STriangle>& GetTriangles() const { return m_triangles; }
    // The vertex numbers of each triangle's cells, in the triangle list's order; the writers read
    // them in order instead of looking each cell up in the grid-sized index.
    const std::vector<std::array<std::int32_t, 3>>& GetTriangleVertices() const { return m_triangleVertices; }
    std::int32_t GetVertexIndex(std::int32_t x, std::int32_t y) const
    {
        return m_vertexIndex[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                             static_cast<std::size_t>(x)];
    }
    std::int32_t GetVertexIndex(const SCell& cell) const { return GetVertexIndex(cell.x, cell.y); }
    // The numbers (list length right after adding) of the first (channel 0) or second (channel 1)
    // triangle made in the quad whose top-left corner is (x, y); kNoTriangle for none.
    std::int32_t GetCellTriangle(std::int32_t x, std::int32_t y, std::int32_t channel) const;
    const std::vector<SRange>& GetRowRanges() const { return m_rowRanges; }
    const std::vector<SRange>& GetColumnRanges() const { return m_columnRanges; }

private:
    std::size_t CellOffset(std::int32_t x, std::int32_t y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
    }
    void Classify(const SMeshGridView& grid, const std::atomic<bool>& stop);
    void MakeTriangles(const SMeshGridView& grid, double maxGap, const std::atomic<bool>& stop);
    void NumberVertices();

    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::vector<std::int32_t> m_vertexIndex;
    // Two per cell: first and second triangle of the quad.
    std::vector<std::int32_t> m_cellTriangles;
    std::vector<SCell> m_vertices;
    std::vector<STriangle> m_triangles;
    std::vector<std::array<std::int32_t, 3>> m_triangleVertices;
    std::vector<SRange> m_rowRanges;
    std::vector<SRange> m_columnRanges;
};
