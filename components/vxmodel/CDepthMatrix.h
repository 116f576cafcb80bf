#pragma once

#include "compat/com/HResult.h"
#include "framework/scan_framework/scanappframework/Matrix.h"

class IArchiveStream;

// One of a scan's depth grids (raw and filtered): a leading value and the grid, whose null value
// 0.0 marks a cell without depth. Stored in the "RawDepth" and "Depth" streams as the image's byte
// length followed by the grid's image.
class CDepthMatrix
{
public:
    CDepthMatrix() { m_matrix.SetNullUse(true, 0.0f); }

    // Sizes the stream to the length and the image and writes both from offset 0.
    HRESULT Write(IArchiveStream* stream) const;
    // E_FAIL for a length below 1 or an image the grid refuses (the grid is then empty); the
    // stream's own error when it ends before the image does. The image is read as far as the
    // stream holds it, so a stored length past the stream's end allocates no more than the stream.
    HRESULT Read(IArchiveStream* stream);

    float m_leading = 0.0f;
    CMatrix<float, 1, 0> m_matrix;
};
