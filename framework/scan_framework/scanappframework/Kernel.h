#pragma once

#include "framework/scan_framework/scanappframework/meta/dsl/matrix.h"

#include <cfloat>
#include <cmath>

// A one-channel filter kernel with an anchor cell: ((width + 1) / 2 − 1, (height + 1) / 2 − 1), so a
// 3 × 3 and a 4 × 4 kernel both anchor at (1, 1).
template <class T> class CKernel : public meta::dsl::matrix<T, 1>
{
    using base = meta::dsl::matrix<T, 1>;

public:
    CKernel() : base(0, 0, 0, false, std::numeric_limits<T>::max()) {}
    // Every cell holds the fill value. A size that cannot be allocated leaves the kernel empty.
    CKernel(int width, int height, T fill) : base(width, height, 0, false, std::numeric_limits<T>::max())
    {
        ComputeAnchor();
        if (!this->IsEmpty())
        {
            this->Fill(fill);
        }
    }

    bool Resize(int width, int height, int border)
    {
        const bool resized = base::Resize(width, height, border);
        ComputeAnchor();
        return resized;
    }

    int GetAnchorX() const { return m_anchorX; }
    int GetAnchorY() const { return m_anchorY; }
    // The farthest a kernel cell lies from the anchor along a row or column.
    int GetRadius() const
    {
        return std::max(
            {m_anchorX, this->m_width - m_anchorX - 1, m_anchorY, this->m_height - m_anchorY - 1});
    }

    // The separable falloff kernel: a^i at distance i along the anchor row, b^i along the anchor
    // column, their products elsewhere, normalised to sum 1. Only as many steps as the anchor has
    // cells before it are taken to either side, so an even size leaves its last row or column 0.
    // False for an empty kernel or one whose weights sum to 0.
    bool SetWeights(double a, double b)
    {
        if (this->m_width <= 0 || this->m_height <= 0)
        {
            return false;
        }
        ComputeAnchor();
        const int cx = m_anchorX;
        const int cy = m_anchorY;
        this->Fill(T{});
        K(cx, cy) = 1;
        for (int i = 1; i <= cx; ++i)
        {
            K(cx - i, cy) = static_cast<T>(a * K(cx - i + 1, cy));
            if (cx + i < this->m_width)
            {
                K(cx + i, cy) = static_cast<T>(a * K(cx + i - 1, cy));
            }
        }
        for (int i = 1; i <= cy; ++i)
        {
            K(cx, cy - i) = static_cast<T>(b * K(cx, cy - i + 1));
            if (cy + i < this->m_height)
            {
                K(cx, cy + i) = static_cast<T>(b * K(cx, cy + i - 1));
            }
        }
        double sum = 0;
        for (int y = 0; y < this->m_height; ++y)
        {
            for (int x = 0; x < this->m_width; ++x)
            {
                if (x != cx && y != cy)
                {
                    K(x, y) = static_cast<T>(K(x, cy) * K(cx, y));
                }
                sum += static_cast<double>(K(x, y));
            }
        }
        if (std::fabs(sum) <= 10 * DBL_EPSILON)
        {
            return false;
        }
        for (int y = 0; y < this->m_height; ++y)
        {
            for (int x = 0; x < this->m_width; ++x)
            {
                K(x, y) = static_cast<T>(K(x, y) / sum);
            }
        }
        return true;
    }

private:
    T& K(int x, int y) { return this->Cell(x, y, 0); }

    void ComputeAnchor()
    {
        m_anchorX = (this->m_width + 1) / 2 - 1;
        m_anchorY = (this->m_height + 1) / 2 - 1;
        if (m_anchorX < 0 || m_anchorY < 0 || m_anchorX >= this->m_width || m_anchorY >= this->m_height)
        {
            m_anchorX = 0;
            m_anchorY = 0;
        }
    }

    int m_anchorX = 0;
    int m_anchorY = 0;
};
