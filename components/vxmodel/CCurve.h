#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/ConnectionPointContainerImpl.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/ICurve.h"
#include "components/vxmodel/IModelElementImpl.h"

#include <cstdint>
#include <vector>

// The curve element as far as the store needs it: the element base, its update events through its
// parent family, and its data buffer, parameter record and segments, empty at construction. Made only
// by its family's collection; not aggregatable.
class CCurve : public CComObjectRoot,
               public CComCoClass<CCurve, &CLSID_Curve>,
               public ISupportErrorInfoImpl<&ICurve::Iid>,
               public IConnectionPointContainerImpl<CCurve>,
               public IModelElementImpl<IErrorImpl<ICurve>>
{
public:
    using ComMap =
        CComMap<ComEntry<IUnknown, ICurve>, ComEntry<IVXUnknown, ICurve>, ComEntry<IModelElement, ICurve>,
                ComEntry<ICurve>, ComEntry<ISupportErrorInfo>, ComEntry<IConnectionPointContainer>>;
    using ConnectionPoints = CConnectionPointMap<>;
    static constexpr bool Aggregatable = false;

    CCurve();
    CCurve(const CCurve&) = delete;
    CCurve& operator=(const CCurve&) = delete;
    ~CCurve();

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT Error(const OLECHAR* description, HRESULT code) override;
    HRESULT get_RefCount(LONG* pRefCount) override;
    // Reads the element's name and nothing else.
    HRESULT Dump() override;
    HRESULT Read() override;
    HRESULT Write() override;

    HRESULT GetSignature(LONG nValues, LONG* pValues) override;
    HRESULT UpdateEvent(eVXUpdateType event) override;

private:
    // The "Buffer" stream's data: a leading word and a block of bytes.
    std::int32_t m_bufferWord = 0;
    std::vector<std::uint8_t> m_buffer;
    // The "Parms" stream: a leading word and the tolerance.
    std::int32_t m_parmsWord = 0;
    float m_tolerance = 0.0f;
    // The "Segments" stream: a leading word and the segments.
    std::int32_t m_segmentsWord = 0;
    std::vector<std::int32_t> m_segments;
};
