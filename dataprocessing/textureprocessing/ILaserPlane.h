#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

// The light plane of one laser for both edges of its stripe, and the pan-drive step at which the
// laser is at its home. Directions are (x, y, z, 0), points (x, y, z, 1), matrices 16 doubles row
// after row.
class ORVELLE_API ILaserPlane : public virtual IRefCounted
{
public:
    virtual std::int32_t GetIndex() = 0;
    virtual void SetIndex(std::int32_t index) = 0;
    virtual void SetPandriveCount(std::int32_t stepsPerTurn) = 0;
    // Stores both edges' vectors and returns the home position computed from them.
    virtual std::int32_t SetGeometry(const double* dirA, const double* dirAFalling, const double* dirB,
                                     const double* dirBFalling, const double* point,
                                     const double* pointFalling, const double* worldMatrix,
                                     const double* laserMatrix) = 0;
    virtual void GetGeometry(double* dirA, double* dirAFalling, double* dirB, double* dirBFalling,
                             double* point, double* pointFalling) = 0;
    virtual std::int32_t GetHomePosition() = 0;
    virtual void SetHomePosition(std::int32_t position) = 0;
};
