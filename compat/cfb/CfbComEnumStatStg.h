#pragma once

#include "compat/cfb/CfbStat.h"
#include "compat/cfb/IEnumSTATSTG.h"
#include "compat/com/ComMap.h"
#include "compat/com/ComObjectRoot.h"

#include <cstddef>
#include <vector>

// IEnumSTATSTG over a snapshot of a storage's elements.
class CCfbComEnumStatStg : public CComObjectRoot, public IEnumSTATSTG
{
public:
    using ComMap = CComMap<ComEntry<IUnknown, IEnumSTATSTG>, ComEntry<IEnumSTATSTG>>;

    static HRESULT Make(std::vector<SCfbStat> elements, std::size_t position, IEnumSTATSTG** object);
    // Fills `stat`; the name is allocated with CoTaskMemAlloc unless flags hold STATFLAG_NONAME.
    static HRESULT ToStatStg(const SCfbStat& element, DWORD flags, STATSTG& stat);

    // The STATSTG of a storage or stream handle (anything with Stat(SCfbStat&)).
    template <class TElement> static HRESULT StatOf(TElement& element, DWORD flags, STATSTG* stat)
    {
        if (stat == nullptr)
        {
            return STG_E_INVALIDPOINTER;
        }
        SCfbStat cfbStat;
        const HRESULT hr = element.Stat(cfbStat);
        return FAILED(hr) ? hr : ToStatStg(cfbStat, flags, *stat);
    }

    HRESULT Next(ULONG count, STATSTG* elements, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumSTATSTG** copy) override;

private:
    std::vector<SCfbStat> m_elements;
    std::size_t m_position = 0;
};
