#pragma once

// Small range grids for the triangulation and writer tests, held in plain arrays.

#include "framework/scan_framework/scanappframework/MeshGridView.h"

#include <cfloat>
#include <cstdint>
#include <vector>

class CMeshTestGrid
{
public:
    CMeshTestGrid(std::int32_t width, std::int32_t height)
        : m_width(width), m_height(height),
          m_samples(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, DBL_MAX)
    {
    }

    void Set(std::int32_t x, std::int32_t y, double sx, double sy, double sz)
    {
        double* sample = &m_samples[(static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                                     static_cast<std::size_t>(x)) *
                                    3];
        sample[0] = sx;
        sample[1] = sy;
        sample[2] = sz;
    }
    // Every cell on the plane z = 0 at unit spacing.
    void FillPlane()
    {
        for (std::int32_t y = 0; y < m_height; ++y)
        {
            for (std::int32_t x = 0; x < m_width; ++x)
            {
                Set(x, y, x, y, 0.0);
            }
        }
    }
    void SetNull(std::int32_t x, std::int32_t y) { Set(x, y, DBL_MAX, DBL_MAX, DBL_MAX); }

    SMeshGridView View() const
    {
        SMeshGridView view;
        view.origin = m_samples.data();
        view.pitch = static_cast<std::ptrdiff_t>(m_width) * 3;
        view.width = m_width;
        view.height = m_height;
        view.usesNull = true;
        view.nullValue = DBL_MAX;
        return view;
    }

private:
    std::int32_t m_width;
    std::int32_t m_height;
    std::vector<double> m_samples;
};
