#include "components/vxmodel/CScan.h"

HRESULT CScan::_doDebur(std::uint16_t, std::uint16_t, std::uint16_t, std::set<std::uint32_t>&)
{
    return E_NOTIMPL;
}
