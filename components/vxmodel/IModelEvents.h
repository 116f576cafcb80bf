#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/Guid.h"
#include "shared/system/ElementType.h"

#include <cstdint>

// The outgoing dispatch interface of the Model object. Sinks implement IDispatch and are called only
// through Invoke with these DISPIDs.
inline constexpr IID DIID__IModelEvents = MakeGuid("14266C96-41A7-4CD7-BD12-2681995DF785");

// OnModelUpdate(BSTR bstrGUID, eVXElementType type, long bBefore, eVXUpdateType event)
inline constexpr DISPID kDispidOnModelUpdate = 1;
// OnProgress(BSTR bstrMessage, float percent)
inline constexpr DISPID kDispidOnProgress = 2;
// OnLog(BSTR bstrLog)
inline constexpr DISPID kDispidOnLog = 3;
// OnAlignmentUpdate(long bDone, float fitness, long generation)
inline constexpr DISPID kDispidOnAlignmentUpdate = 4;
// OnAlignmentComplete()
inline constexpr DISPID kDispidOnAlignmentComplete = 5;

// The kind of an element change that OnModelUpdate carries. Passed through as a plain 32-bit value;
// the store does not check its range.
enum eVXUpdateType : std::int32_t
{
    vxUpdateAdd = 0,
    vxUpdateRemove = 1,
    vxUpdateAttach = 2,
    vxUpdateDetach = 3,
    vxUpdateTransform = 4,
    vxUpdateTopology = 5,
    vxUpdateTexture = 6,
    vxUpdateRawTexture = 7,
    vxUpdateTextureDimension = 8,
    vxUpdateParameters = 9,
    vxUpdateRawData = 10,
    vxUpdateModelFlags = 11,
};
