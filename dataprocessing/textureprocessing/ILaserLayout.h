#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Error.h"

#include <cstdint>
#include <vector>

class ILaserPlane;

// The error base of the layouts; CLaserLayoutError derives from it.
ORVELLE_DECLARE_ERROR(ILaserLayoutError, CError);

// The calibration's laser planes in laser order, which of them are active, and the table of the
// home-position separations of the active pairs by which stripes are told apart.
class ORVELLE_API ILaserLayout : public virtual IRefCounted
{
public:
    virtual std::int32_t GetLaserCount() = 0;
    virtual std::int32_t GetActiveLaserCount() = 0;
    // −1 unless exactly one laser is active.
    virtual std::int32_t GetSingleActiveLaser() = 0;
    virtual void GetPlane(CRefPtr<ILaserPlane>& plane, std::uint32_t index) = 0;
    // Null when no plane had that id.
    virtual void GetPlaneById(CRefPtr<ILaserPlane>& plane, std::int32_t laserId) = 0;
    virtual void SetMatchThreshold(std::int32_t threshold) = 0;
    virtual std::int32_t GetMinSeparation() = 0;
    virtual void IdentifyPair(std::int32_t separation, std::int32_t& first, std::int32_t& second,
                              std::int32_t& score) = 0;
    // Every laser is active afterwards.
    virtual void SetPlanes(const std::vector<CRefPtr<ILaserPlane>>& planes) = 0;
    virtual void SetActiveLasers(const std::vector<bool>& active) = 0;
    virtual const std::vector<bool>& GetActiveLasers() = 0;
    virtual double GetMaxLaserAngleDifference() = 0;
};
