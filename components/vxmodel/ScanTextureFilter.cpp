#include "components/vxmodel/CScan.h"

HRESULT CScan::FilterTexture(const VXFilterParms&, const std::u16string&, const std::u16string&)
{
    return E_NOTIMPL;
}
