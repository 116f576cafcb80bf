#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

// Which texture pixels a grid covers: cell (x, y) covers pixel (x * scale + u0, y * scale + v0).
struct SGridFrame
{
    std::int32_t u0 = 0;
    std::int32_t uEnd = 0;
    std::int32_t v0 = 0;
    std::int32_t vEnd = 0;
    std::int32_t scale = 1;
};

// Turns a texture pixel position into the grid cell that covers it or the cells whose weighted sum
// gives it. Corners of the quad whose top-left cell is (x, y): 0 (x, y), 1 (x + 1, y), 2 (x, y + 1),
// 3 (x + 1, y + 1). IsNull(x, y) answers whether channel 0 of a cell is empty.
template <class IsNull> class CGridTextureLookup
{
public:
    CGridTextureLookup(const SGridFrame& frame, std::int32_t width, std::int32_t height, IsNull isNull)
        : m_frame(frame), m_width(width), m_height(height), m_isNull(isNull)
    {
    }

    // 0 (the pixel is not covered), 1 (cell (x, y), weights[0] = 1), 2 (between two cells of a
    // column or row) or 3 (inside a triangle of the quad); corners without weight keep -1. A blocked
    // corner takes no weight.
    std::int32_t ToCells(float u, float v, std::int32_t& x, std::int32_t& y, const bool blocked[4],
                         float weights[4]) const
    {
        for (int corner = 0; corner < 4; ++corner)
        {
            weights[corner] = -1.0f;
        }
        // A grid whose compaction did not apply has no usable frame.
        if (m_frame.scale <= 0)
        {
            return 0;
        }
        const float scale = static_cast<float>(m_frame.scale);
        const float fu = (u - static_cast<float>(m_frame.u0)) / scale;
        const float fv = (v - static_cast<float>(m_frame.v0)) / scale;
        if (!(fu >= 0.0f) || !(fv >= 0.0f) || fu >= static_cast<float>(m_width) ||
            fv >= static_cast<float>(m_height))
        {
            return 0;
        }
        const bool onColumn = OnLine(fu);
        const bool onRow = OnLine(fv);
        x = static_cast<std::int32_t>(std::floor(fu));
        y = static_cast<std::int32_t>(std::floor(fv));
        if (onColumn && onRow)
        {
            weights[0] = 1.0f;
            return 1;
        }
        if (onColumn)
        {
            if (y + 1 >= m_height || m_isNull(x, y) || m_isNull(x, y + 1))
            {
                return 0;
            }
            weights[2] = fv - static_cast<float>(y);
            weights[0] = 1.0f - weights[2];
            return 2;
        }
        if (onRow)
        {
            if (x + 1 >= m_width || m_isNull(x, y) || m_isNull(x + 1, y))
            {
                return 0;
            }
            weights[1] = fu - static_cast<float>(x);
            weights[0] = 1.0f - weights[1];
            return 2;
        }
        if (x + 1 >= m_width || y + 1 >= m_height)
        {
            return 0;
        }
        const bool excluded[4] = {blocked[0] || m_isNull(x, y), blocked[1] || m_isNull(x + 1, y),
                                  blocked[2] || m_isNull(x, y + 1), blocked[3] || m_isNull(x + 1, y + 1)};
        const float du = fu - static_cast<float>(x);
        const float dv = fv - static_cast<float>(y);
        if (!excluded[1] && !excluded[2])
        {
            if (!excluded[0] && du + dv <= 1.0f)
            {
                return Weigh(weights, 1.0f - du - dv, du, dv, -1.0f);
            }
            if (!excluded[3] && du + dv >= 1.0f)
            {
                return Weigh(weights, -1.0f, 1.0f - dv, 1.0f - du, du + dv - 1.0f);
            }
        }
        if (!excluded[0] && !excluded[3])
        {
            if (!excluded[1] && dv <= du)
            {
                return Weigh(weights, 1.0f - du, du - dv, -1.0f, dv);
            }
            if (!excluded[2] && du <= dv)
            {
                return Weigh(weights, 1.0f - dv, -1.0f, dv - du, du);
            }
        }
        return 0;
    }

    bool ToCell(float u, float v, std::int32_t& x, std::int32_t& y) const
    {
        const bool none[4] = {false, false, false, false};
        float weights[4];
        return ToCells(u, v, x, y, none, weights) == 1;
    }

    // The cell itself, or the highest-numbered weighted corner when its weight is positive.
    bool ToNearestCell(float u, float v, std::int32_t& x, std::int32_t& y) const
    {
        const bool none[4] = {false, false, false, false};
        float weights[4];
        const std::int32_t found = ToCells(u, v, x, y, none, weights);
        if (found == 1)
        {
            return true;
        }
        if (found == 0)
        {
            x = -1;
            y = -1;
            return false;
        }
        for (int corner = 3; corner >= 0; --corner)
        {
            if (weights[corner] > -1.0f)
            {
                if (!(weights[corner] > 0.0f))
                {
                    return false;
                }
                x += corner & 1;
                y += corner >> 1;
                return true;
            }
        }
        return false;
    }

private:
    static bool OnLine(float f)
    {
        return std::fabs(f - std::floor(f)) <= 100.0f * FLT_EPSILON * std::fabs(f);
    }
    static std::int32_t Weigh(float weights[4], float w0, float w1, float w2, float w3)
    {
        weights[0] = w0;
        weights[1] = w1;
        weights[2] = w2;
        weights[3] = w3;
        return 3;
    }

    SGridFrame m_frame;
    std::int32_t m_width;
    std::int32_t m_height;
    IsNull m_isNull;
};
