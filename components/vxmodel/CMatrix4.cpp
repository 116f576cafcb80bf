#include "components/vxmodel/CMatrix4.h"

#include <cfloat>
#include <cmath>

namespace
{

constexpr float kZeroLength = 10.0f * FLT_EPSILON;

Vector3f Difference(const Vector3f& a, const Vector3f& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vector3f Sum(const Vector3f& a, const Vector3f& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float Length(const Vector3f& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Leaves a vector of (nearly) no length as it is and reports it.
bool Normalize(Vector3f& v)
{
    const float length = Length(v);
    // A NaN length fails this test too, so a vector with NaN in it is left alone and reported.
    if (!(length > kZeroLength))
    {
        return false;
    }
    for (float& value : v)
    {
        value /= length;
    }
    return true;
}

Vector3f Row(const CMatrix4& m, int row)
{
    return {m(row, 0), m(row, 1), m(row, 2)};
}

CMatrix4 FromRows(const Vector3f& x, const Vector3f& y, const Vector3f& z, const Vector3f& origin)
{
    CMatrix4 result;
    const Vector3f* rows[] = {&x, &y, &z, &origin};
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            result(r, c) = (*rows[r])[static_cast<std::size_t>(c)];
        }
        result(r, 3) = r == 3 ? 1.0f : 0.0f;
    }
    return result;
}

} // namespace

CMatrix4::CMatrix4() : m_values{}
{
}

CMatrix4 CMatrix4::Identity()
{
    CMatrix4 result;
    for (int i = 0; i < 4; ++i)
    {
        result(i, i) = 1.0f;
    }
    return result;
}

bool CMatrix4::Fill(float value)
{
    m_values.fill(value);
    return true;
}

CMatrix4& CMatrix4::operator*=(float factor)
{
    for (float& value : m_values)
    {
        value *= factor;
    }
    return *this;
}

void CMatrix4::Transpose(CMatrix4& out) const
{
    const CMatrix4 source = *this; // out may be this matrix
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            out(r, c) = source(c, r);
        }
    }
}

CMatrix4 FrameFromPoints(const Vector3f& o, const Vector3f& p1, const Vector3f& p2)
{
    Vector3f x = Difference(p1, o);
    if (!Normalize(x))
    {
        return CMatrix4::Identity();
    }
    Vector3f z = Cross(x, Difference(p2, o));
    if (!Normalize(z))
    {
        return CMatrix4::Identity();
    }
    Vector3f y = Cross(z, x);
    if (!Normalize(y))
    {
        return CMatrix4::Identity();
    }
    return FromRows(x, y, z, o);
}

CMatrix4 MeanFrame(const CMatrix4& a, const CMatrix4& b, bool withOrigin)
{
    Vector3f origin{};
    if (withOrigin)
    {
        const Vector3f sum = Sum(Row(a, 3), Row(b, 3));
        origin = {sum[0] * 0.5f, sum[1] * 0.5f, sum[2] * 0.5f};
    }
    const Vector3f za = Row(a, 2);
    const Vector3f zb = Row(b, 2);
    Vector3f z = Sum(za, zb);
    Normalize(z);
    Vector3f y = Cross(za, zb);
    if (Length(y) < 0.001f)
    {
        y = Sum(Row(a, 1), Row(b, 1));
    }
    Normalize(y);
    Vector3f x = Cross(y, z);
    Normalize(x);
    return FromRows(x, y, z, origin);
}
