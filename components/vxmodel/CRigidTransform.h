#pragma once

#include <array>

struct VXPlane;

// A double rigid transform in the plane layout: rows x axis, y axis, z axis, origin; points are row
// vectors, so "this, then other" is this x other.
class CRigidTransform
{
public:
    // The identity.
    CRigidTransform();
    // Translation (x, y, z), rotation about x by a1, then y by a2, then z by a3 (radians, fixed axes).
    CRigidTransform(double x, double y, double z, double a1, double a2, double a3);
    CRigidTransform(const CRigidTransform& other) = default;
    CRigidTransform& operator=(const CRigidTransform& other) = default;

    double& operator()(int row, int column) { return m_values[static_cast<std::size_t>(row * 4 + column)]; }
    double operator()(int row, int column) const
    {
        return m_values[static_cast<std::size_t>(row * 4 + column)];
    }

    void SetRotation(double a1, double a2, double a3);
    // This transform, then the other.
    CRigidTransform Multiply(const CRigidTransform& other) const;
    // The inverse of a rigid transform: the rotation transposed, the origin carried back by it.
    CRigidTransform Inverse() const;
    // A point (x, y, z, 1) and a direction (x, y, z, 0) carried by the transform.
    std::array<double, 3> TransformPoint(const std::array<double, 3>& point) const;
    std::array<double, 3> TransformVector(const std::array<double, 3>& vector) const;

private:
    std::array<double, 16> m_values;
};

// The plane widened to doubles with its origin row (oi, oj, ok) multiplied by factor.
void PlaneToRigidTransform(const VXPlane& plane, CRigidTransform& out, float factor);
// The transform narrowed to floats with its origin row multiplied by factor first; a value above the
// float range leaves its field of out as it was, one below becomes -FLT_MAX, NaN stays NaN.
void RigidTransformToPlane(const CRigidTransform& transform, VXPlane& out, float factor);
