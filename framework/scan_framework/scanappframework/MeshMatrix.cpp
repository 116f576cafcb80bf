#include "framework/scan_framework/scanappframework/MeshMatrix.h"

#include <cfloat>

CMeshMatrix::CMeshMatrix() : CMatrix<double, 3, 0>(0, 0, 0, true, DBL_MAX)
{
}

bool CMeshMatrix::ResizeMesh(int width, int height, int border)
{
    ClearEdgeCounts();
    if (!ResizeGrid(width, height, border))
    {
        return false;
    }
    ResetFrame();
    FillNull();
    m_topology.Resize(width, height);
    return true;
}

SMeshGridView CMeshMatrix::GetView() const
{
    SMeshGridView view;
    if (IsEmpty())
    {
        return view;
    }
    view.origin = &Cell(0, 0, 0);
    view.pitch = GetPitchElements();
    view.width = GetWidth();
    view.height = GetHeight();
    view.usesNull = UsesNull();
    view.nullValue = GetNullValue();
    return view;
}
