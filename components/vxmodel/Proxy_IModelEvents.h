#pragma once

#include "compat/com/ConnectionPointImpl.h"
#include "components/vxmodel/IModelEvents.h"

// The event source of the Model object: one firing operation per event of _IModelEvents, each one pass
// over the connected sinks in slot order on the calling thread. Each returns the 32-bit value that the
// last sink left in the result variant (0 when none wrote one), or E_FAIL when an argument cannot be made
// or a sink throws (the pass stops there).
template <class T> class CProxy_IModelEvents : public IConnectionPointImpl<T, &DIID__IModelEvents>
{
public:
    LONG Fire_OnModelUpdate(BSTR bstrGUID, eVXElementType type, LONG bBefore, eVXUpdateType event)
    {
        return this->FireDispatch(kDispidOnModelUpdate, bstrGUID, static_cast<LONG>(type), bBefore,
                                  static_cast<LONG>(event));
    }
    LONG Fire_OnProgress(BSTR bstrMessage, float percent)
    {
        return this->FireDispatch(kDispidOnProgress, bstrMessage, percent);
    }
    LONG Fire_OnLog(BSTR bstrLog) { return this->FireDispatch(kDispidOnLog, bstrLog); }
    LONG Fire_OnAlignmentUpdate(LONG bDone, float fitness, LONG generation)
    {
        return this->FireDispatch(kDispidOnAlignmentUpdate, bDone, fitness, generation);
    }
    LONG Fire_OnAlignmentComplete() { return this->FireDispatch(kDispidOnAlignmentComplete); }
};
