#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

class IRawImageData;

// The pixel-wise mean of several raw camera frames of one view. The image integrator clears it,
// adds each captured frame and asks for the average once every frame has arrived.
class ORVELLE_API IRawImageDataAverager : public virtual IRefCounted
{
public:
    // Adds one frame. Frames that do not match the first one raise a CError and change nothing;
    // false when the frame could not be taken for lack of memory (handled at once).
    virtual bool AddImage(const CRefPtr<IRawImageData>& frame) = 0;
    // Frees the sums: the next frame may have any size.
    virtual void ReleaseBuffers() = 0;
    // Forgets the frames; the sums keep their size.
    virtual void Clear() = 0;
    // The mean frame with the frames' own sample width (8 or 16 bits), truncated toward zero;
    // null when its buffer cannot be allocated (handled at once).
    virtual CRefPtr<IRawImageData> GetAveragedImage() = 0;
    // The mean frame in float samples (sample code 8); null when its buffer cannot be allocated.
    virtual CRefPtr<IRawImageData> GetAveragedFloatImage() = 0;
    // 0 turns the scaling of results to a target mean level off.
    virtual void SetTargetLevel(std::uint16_t level) = 0;
    // Scales an averaged buffer of the frame's pixel count so that its mean becomes the target level.
    virtual void ScaleToTarget8(std::uint8_t* buffer) = 0;
    virtual void ScaleToTargetFloat(float* buffer) = 0;
};
