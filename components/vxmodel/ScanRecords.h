#pragma once

#include "compat/com/ComTypes.h"
#include "components/vxmodel/CDataTopology.h"

// The type library's records of a scan's mesh and geometry queries.

// A direction or normal: three floats in the element's own frame.
struct VXVector
{
    float i = 0.0f;
    float j = 0.0f;
    float k = 0.0f;
};
static_assert(sizeof(VXVector) == 12);

// A vertex as clients see it: its texture position as a fraction of the texture, its point and its
// normal.
struct VXVertex
{
    float u = 0.0f;
    float v = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float i = 0.0f;
    float j = 0.0f;
    float k = 0.0f;
};
static_assert(sizeof(VXVertex) == 32);

// A cell of a scan's vertex look-up matrix: column and row.
struct VXMatrixPixel
{
    LONG mu = 0;
    LONG mv = 0;
};
static_assert(sizeof(VXMatrixPixel) == 8);
