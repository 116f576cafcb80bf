#include "components/vxmodel/CTopologyDescriptor.h"

#include "components/vxmodel/CSharedTopology.h"

void CTopologyDescriptor::Bind(CSharedTopology& shared)
{
    shared.Prepare();
    m_shared = &shared;
}
