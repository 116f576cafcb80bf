#include "components/vxmodel/CCorrespondenceList.h"

void CCorrespondenceList::Clear()
{
    std::vector<VXCorrespondence>().swap(m_items);
}
