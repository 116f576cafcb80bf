#include "components/vxmodel/CScan.h"

// The staged depth filter.

HRESULT CScan::FilterDepthMatrix(CMatrix<float, 1, 0>&, VXFilterParms&)
{
    return E_NOTIMPL;
}
