#pragma once

#include "compat/com/ComTypes.h"
#include "components/vxmodel/CDataTopology.h"
#include "components/vxmodel/CLumpArrayEx.h"

// A segment from S to E and its last intersection with a triangle: the barycentric weights, the
// point hit and the triangle's unit normal.
class CPierceRay
{
public:
    using Point = pnt3d<float, 0>;
    using Normal = vec3d<float, 0>;

    CPierceRay(const Point& start, const Point& end);

    // True when the segment meets the triangle, edges and corners included; sets the weights, the hit
    // and the normal.
    bool IntersectTriangle(const Point& p0, const Point& p1, const Point& p2);
    // The same test without the normal.
    bool IntersectTriangleWeights(const Point& p0, const Point& p1, const Point& p2);
    // The weighted texture position of the last hit.
    VXPixel Interpolate(const VXPixel& a, const VXPixel& b, const VXPixel& c) const;

    // The segment against triangle `index` of a mesh: false also when the index or one of the
    // triangle's corners lies outside the arrays (or on the placeholder).
    bool PierceTriangle(const CLumpArrayEx<CTopologyVertex>& vertices,
                        const CLumpArrayEx<CTopologyTriangle>& triangles, LONG index, VXPixel& pixel);
    bool PierceTriangleTexture(const CLumpArrayEx<CTopologyVertex>& vertices,
                               const CLumpArrayEx<CTopologyTriangle>& triangles, LONG index, VXPixel& pixel);

    const Point& Hit() const { return m_hit; }
    const Normal& HitNormal() const { return m_normal; }
    float Weight(int corner) const { return m_weights[corner]; }
    float Length() const { return m_length; }

private:
    const CTopologyVertex* Corners(const CLumpArrayEx<CTopologyVertex>& vertices,
                                   const CLumpArrayEx<CTopologyTriangle>& triangles, LONG index,
                                   const CTopologyVertex* corners[3]) const;

    Point m_origin;
    Normal m_direction;
    float m_length = 0;
    float m_weights[3] = {0, 0, 0};
    Point m_hit;
    Normal m_normal;
};
