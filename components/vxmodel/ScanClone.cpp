#include "components/vxmodel/CScan.h"

#include <cstring>

HRESULT CScan::CopyTopology(LONG, VXVertex*, LONG, VXTriangle*)
{
    CMethodTrace trace(this, u"CScan::CopyTopology");
    return E_NOTIMPL;
}

HRESULT CScan::Clone(IScan*, LONG, LONG)
{
    CMethodTrace trace(this, u"CScan::Clone");
    return E_NOTIMPL;
}

// The restored position is written and announced like any other move: left unwritten, a save
// would drop it.
HRESULT CScan::RestoreOriginalPosition()
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::RestoreOriginalPosition");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (!m_position.IsOriginalRecorded() ||
                std::memcmp(&m_position.relative, &m_position.original, sizeof(VXPlane)) == 0)
            {
                return S_OK;
            }
            const CModelUpdateScope<CScan> scope(this, vxUpdateTransform, vxScan, EventsEnabled());
            m_position.RestoreOriginal();
            const HRESULT hr = WriteDataImpl(kPositionStream);
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}
