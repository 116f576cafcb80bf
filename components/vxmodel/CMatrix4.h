#pragma once

#include <array>

// A float position matrix in the type library's plane layout: rows x axis, y axis, z axis, origin,
// each (i, j, k, w).
class CMatrix4
{
public:
    CMatrix4();
    CMatrix4(const CMatrix4& other) = default;
    CMatrix4& operator=(const CMatrix4& other) = default;

    static CMatrix4 Identity();

    float& operator()(int row, int column) { return m_values[static_cast<std::size_t>(row * 4 + column)]; }
    float operator()(int row, int column) const
    {
        return m_values[static_cast<std::size_t>(row * 4 + column)];
    }

    bool Fill(float value);
    CMatrix4& operator*=(float factor);
    void Transpose(CMatrix4& out) const;

    bool operator==(const CMatrix4& other) const = default;

private:
    std::array<float, 16> m_values;
};

using Vector3f = std::array<float, 3>;

// The frame at o whose x axis points to p1 and whose x-y plane holds p2; the identity when the points
// do not span a plane.
CMatrix4 FrameFromPoints(const Vector3f& o, const Vector3f& p1, const Vector3f& p2);

// The frame halfway between two frames; the origin is the midpoint of theirs with withOrigin, else 0.
CMatrix4 MeanFrame(const CMatrix4& a, const CMatrix4& b, bool withOrigin);
