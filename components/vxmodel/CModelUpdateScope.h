#pragma once

#include "compat/com/ComTypes.h"
#include "components/vxmodel/IModelEvents.h"
#include "shared/system/ElementType.h"

// Brackets one announced change of an element with its model's before-update and after-update. Whether
// it fires is decided once, when it is built (the element's events-enabled flag then), so a change
// that suspends or resumes events in its middle still gets a matching pair, or none. The after-update
// fires on every way out of the change, failures and exceptions included; the results of both are not
// used, so a failing event sink never fails the change.
template <class TElement> class CModelUpdateScope
{
public:
    CModelUpdateScope(TElement* element, eVXUpdateType event, eVXElementType type, bool armed)
        : m_element(element), m_event(event), m_type(type), m_armed(armed)
    {
        if (m_armed)
        {
            m_element->FireModelUpdate(m_type, 1, m_event);
        }
    }

    ~CModelUpdateScope()
    {
        if (m_armed)
        {
            try
            {
                m_element->FireModelUpdate(m_type, 0, m_event);
            }
            catch (...)
            {
            }
        }
    }

    CModelUpdateScope(const CModelUpdateScope&) = delete;
    CModelUpdateScope& operator=(const CModelUpdateScope&) = delete;

private:
    TElement* m_element;
    eVXUpdateType m_event;
    eVXElementType m_type;
    bool m_armed;
};
