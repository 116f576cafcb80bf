#include "components/vxmodel/FillOverlapMatrix.h"

#include <climits>
#include <new>

LONG FillOverlapMatrix(std::unique_ptr<CMatrix<LONG, 1, 0>>& matrix, LONG width, LONG height, LONG uOrigin,
                       LONG uExtent, LONG vOrigin, LONG vExtent, LONG scale, LONG count,
                       const VXUVOverlap* entries)
{
    if (!matrix)
    {
        try
        {
            matrix = std::make_unique<CMatrix<LONG, 1, 0>>(0, 0, 0, false, INT_MAX);
        }
        catch (const std::bad_alloc&)
        {
            return 0;
        }
    }
    if (!matrix->Resize(width, height, 0))
    {
        return 0;
    }
    matrix->SetNullUse(true, 0);
    matrix->Fill(0);
    matrix->SetFrame(uOrigin, uExtent, vOrigin, vExtent, scale);
    if (count <= 0 || entries == nullptr)
    {
        return 0;
    }
    for (LONG i = 0; i < count; ++i)
    {
        const VXUVOverlap& entry = entries[i];
        if (entry.u >= 0 && entry.v >= 0 && entry.u < matrix->GetWidth() && entry.v < matrix->GetHeight())
        {
            matrix->SetAt(entry.u, entry.v, 0, i + 1);
        }
    }
    return count;
}
