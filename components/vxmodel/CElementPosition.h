#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"

#include <array>

class IArchiveStream;

// A 4 x 4 position matrix of the type library: rows x axis, y axis, z axis and origin, each (i, j, k,
// w). Points are row vectors: p in the frame lies at p x M in the parent frame.
struct VXPlane
{
    float xi, xj, xk, xw;
    float yi, yj, yk, yw;
    float zi, zj, zk, zw;
    float oi, oj, ok, ow;
};
static_assert(sizeof(VXPlane) == 64);

// An element's freedom of movement for the alignment: three translations and three rotations.
struct VXDegreeOfFreedom
{
    float dx, dy, dz;
    float rx, ry, rz;
};
static_assert(sizeof(VXDegreeOfFreedom) == 24);

constexpr VXPlane IdentityPlane()
{
    return VXPlane{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// A copy of the plane with its origin row (oi, oj, ok) multiplied by factor; axis rows and ow as
// they are.
void ScalePlane(const VXPlane& plane, VXPlane& out, float factor);

// An element's position record, stored whole in the element's "Position" stream. Origins are kept in
// inches; the element converts them with the model's units per inch at its interface.
class CElementPosition
{
public:
    // Offsets of the "Position" stream's fields; a stream that ends at kOriginalOffset is the older
    // layout without the original position.
    static constexpr LONG kRelativeOffset = 0;
    static constexpr LONG kDofOffset = 64;
    static constexpr LONG kFixedOffset = 112;
    static constexpr LONG kOriginalOffset = 114;
    static constexpr LONG kStreamBytes = 178;

    enum : int
    {
        kDx,
        kDy,
        kDz,
        kRx,
        kRy,
        kRz,
        kDofCount
    };

    CElementPosition() { Reset(); }

    // Identity, degrees of freedom (70, 70, 70, pi, pi, pi), not fixed, no original position.
    void Reset();

    // True once the original position was taken (its ow is 1.0 within 10 float epsilons).
    bool IsOriginalRecorded() const;
    // Puts the relative position back to the original one when that was taken.
    bool RestoreOriginal();

    HRESULT Write(IArchiveStream* stream) const;
    HRESULT Read(IArchiveStream* stream);

    VXPlane relative;
    std::array<double, kDofCount> dof;
    bool fixed;
    VXPlane original;
};
