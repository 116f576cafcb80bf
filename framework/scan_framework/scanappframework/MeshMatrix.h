#pragma once

#include "framework/scan_framework/scanappframework/Matrix.h"
#include "framework/scan_framework/scanappframework/MeshGridView.h"
#include "framework/scan_framework/scanappframework/MeshTopology.h"

#include <atomic>

// The mesh grid: x, y, z per cell, empty cells holding the largest double, with the triangles made
// from it and a stop flag that another thread may set while the long loops run. The grid operations
// of IMatrix change only the grid; ResizeMesh and a new triangulation size the rest to it.
class CMeshMatrix : public CMatrix<double, 3, 0>
{
public:
    CMeshMatrix();
    CMeshMatrix(const CMeshMatrix&) = delete;
    CMeshMatrix& operator=(const CMeshMatrix&) = delete;
    virtual ~CMeshMatrix() = default;

    // The whole mesh grid: every cell and the ring empty, the topology empty and sized to the grid.
    virtual bool ResizeMesh(int width, int height, int border);

    SMeshGridView GetView() const;
    const CMeshTopology& GetTopology() const { return m_topology; }

protected:
    std::atomic<bool> m_stop{false};
    CMeshTopology m_topology;
};
