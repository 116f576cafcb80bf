#pragma once

#include "compat/com/ComTypes.h"

#include <cstddef>
#include <cstdint>

class CSharedTopology;

// A vertex's texture coordinate as a fraction of the texture image, as the type library lays it out.
struct VXPixel
{
    float u;
    float v;
};
static_assert(sizeof(VXPixel) == 8);

// A triangle's three vertex indices, as the type library lays it out.
struct VXTriangle
{
    LONG a;
    LONG b;
    LONG c;
};
static_assert(sizeof(VXTriangle) == 12);

// One depth sample of a scan's grid: column, row and depth, as the type library lays it out.
struct VXUVDepth
{
    std::int32_t u;
    std::int32_t v;
    float depth;
};
static_assert(sizeof(VXUVDepth) == 12);

// A point in homogeneous form; w is always 1.
template <class T, int K = 0> struct pnt3d
{
    T x = 0;
    T y = 0;
    T z = 0;
    T w = 1;
};

// A direction in homogeneous form; w is always 0.
template <class T, int K = 0> struct vec3d
{
    T i = 0;
    T j = 0;
    T k = 0;
    T w = 0;
};

// The element types of a mesh: its vertices (texture coordinate, position, normal) and triangles
// (three vertex indices and a normal), both fixed-size little-endian records.
template <class Pixel, class Point, class Normal, class Triangle> class CDataTopology
{
public:
    struct vertex_type
    {
        // A vertex with no pixel has (-1, -1).
        Pixel pixel{-1.0f, -1.0f};
        Point point{};
        Normal normal{};
    };
    struct triangle_type
    {
        Triangle triangle{};
        Normal normal{};
    };
};

using CScanTopology = CDataTopology<VXPixel, pnt3d<float, 0>, vec3d<float, 0>, VXTriangle>;
using CTopologyVertex = CScanTopology::vertex_type;
using CTopologyTriangle = CScanTopology::triangle_type;
static_assert(sizeof(CTopologyVertex) == 40);
static_assert(offsetof(CTopologyVertex, point) == 8 && offsetof(CTopologyVertex, normal) == 24);
static_assert(sizeof(CTopologyTriangle) == 28);
static_assert(offsetof(CTopologyTriangle, normal) == 12);
