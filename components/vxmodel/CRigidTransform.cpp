#include "components/vxmodel/CRigidTransform.h"

#include "components/vxmodel/CElementPosition.h"
#include "components/vxmodel/TryConvert.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

namespace
{

// Cosines and sines of right angles come out of the library a rounding step away from 0 and 1;
// snapping them keeps axis-aligned rotations exact.
double Snap(double value)
{
    for (const double exact : {0.0, 1.0, -1.0})
    {
        if (std::fabs(value - exact) <= DBL_EPSILON)
        {
            return exact;
        }
    }
    return value;
}

} // namespace

CRigidTransform::CRigidTransform() : m_values{}
{
    for (int i = 0; i < 4; ++i)
    {
        (*this)(i, i) = 1.0;
    }
}

CRigidTransform::CRigidTransform(double x, double y, double z, double a1, double a2, double a3)
    : CRigidTransform()
{
    (*this)(3, 0) = x;
    (*this)(3, 1) = y;
    (*this)(3, 2) = z;
    SetRotation(a1, a2, a3);
}

void CRigidTransform::SetRotation(double a1, double a2, double a3)
{
    const double c1 = Snap(std::cos(a1));
    const double s1 = Snap(std::sin(a1));
    const double c2 = Snap(std::cos(a2));
    const double s2 = Snap(std::sin(a2));
    const double c3 = Snap(std::cos(a3));
    const double s3 = Snap(std::sin(a3));
    const double rows[3][3] = {
        {c2 * c3, c2 * s3, -s2},
        {s1 * s2 * c3 - c1 * s3, s1 * s2 * s3 + c1 * c3, s1 * c2},
        {c1 * s2 * c3 + s1 * s3, c1 * s2 * s3 - s1 * c3, c1 * c2},
    };
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            (*this)(r, c) = rows[r][c];
        }
    }
}

CRigidTransform CRigidTransform::Inverse() const
{
    CRigidTransform inverse;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            inverse(r, c) = (*this)(c, r);
        }
    }
    for (int c = 0; c < 3; ++c)
    {
        inverse(3, c) =
            -((*this)(3, 0) * (*this)(c, 0) + (*this)(3, 1) * (*this)(c, 1) + (*this)(3, 2) * (*this)(c, 2));
    }
    return inverse;
}

std::array<double, 3> CRigidTransform::TransformVector(const std::array<double, 3>& vector) const
{
    std::array<double, 3> out{};
    for (int c = 0; c < 3; ++c)
    {
        out[static_cast<std::size_t>(c)] =
            vector[0] * (*this)(0, c) + vector[1] * (*this)(1, c) + vector[2] * (*this)(2, c);
    }
    return out;
}

std::array<double, 3> CRigidTransform::TransformPoint(const std::array<double, 3>& point) const
{
    std::array<double, 3> out = TransformVector(point);
    for (int c = 0; c < 3; ++c)
    {
        out[static_cast<std::size_t>(c)] += (*this)(3, c);
    }
    return out;
}

CRigidTransform CRigidTransform::Multiply(const CRigidTransform& other) const
{
    CRigidTransform product;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            double sum = r == 3 ? other(3, c) : 0.0;
            for (int k = 0; k < 3; ++k)
            {
                sum += (*this)(r, k) * other(k, c);
            }
            product(r, c) = sum;
        }
        product(r, 3) = r == 3 ? 1.0 : 0.0;
    }
    return product;
}

void PlaneToRigidTransform(const VXPlane& plane, CRigidTransform& out, float factor)
{
    const auto values = std::bit_cast<std::array<float, 16>>(plane);
    for (int i = 0; i < 16; ++i)
    {
        const int row = i / 4;
        const int column = i % 4;
        const auto index = static_cast<std::size_t>(i);
        double value = values[index];
        if (row == 3 && column < 3)
        {
            value = static_cast<double>(values[index] * factor);
        }
        out(row, column) = value;
    }
}

void RigidTransformToPlane(const CRigidTransform& transform, VXPlane& out, float factor)
{
    auto values = std::bit_cast<std::array<float, 16>>(out);
    for (int i = 0; i < 16; ++i)
    {
        const int row = i / 4;
        const int column = i % 4;
        double value = transform(row, column);
        if (row == 3 && column < 3)
        {
            value *= static_cast<double>(factor);
        }
        float& field = values[static_cast<std::size_t>(i)];
        // A position that holds NaN is handed on as NaN, not hidden behind the caller's old value.
        if (std::isnan(value))
        {
            field = std::numeric_limits<float>::quiet_NaN();
        }
        else
        {
            TryConvert(field, value);
        }
    }
    out = std::bit_cast<VXPlane>(values);
}
