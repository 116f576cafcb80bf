#include "framework/scan_framework/scanappframework/BoundaryTracer.h"

#include <algorithm>
#include <utility>

namespace
{
// Directions 0 to 7: up, up-left, left, down-left, down, down-right, right, up-right.
constexpr std::int32_t kDx[8] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr std::int32_t kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr std::int32_t kStartDirection = 6;
} // namespace

CBoundaryTracer::CBoundaryTracer(std::vector<std::int32_t> edges, std::int32_t width, std::int32_t height)
    : m_edges(std::move(edges)), m_width(std::max(width, 0)), m_height(std::max(height, 0))
{
    m_edges.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), 0);
}

bool CBoundaryTracer::HasBoundaryNeighbour(std::int32_t x, std::int32_t y)
{
    for (int direction = 0; direction < 8; ++direction)
    {
        if (IsBoundary(x + kDx[direction], y + kDy[direction]))
        {
            return true;
        }
    }
    return false;
}

bool CBoundaryTracer::FindStart(std::int32_t& x, std::int32_t& y)
{
    for (x = 0; x < m_width; ++x)
    {
        for (y = 0; y < m_height; ++y)
        {
            if (At(x, y) != 1)
            {
                continue;
            }
            if (HasBoundaryNeighbour(x, y))
            {
                return true;
            }
            At(x, y) = -1;
        }
    }
    return false;
}

bool CBoundaryTracer::Trace(std::vector<CMatrixContour>& contours)
{
    if (m_edges.empty())
    {
        return false;
    }
    contours.clear();
    const std::int64_t searchLimit = static_cast<std::int64_t>(m_width) * m_height;
    std::int32_t startX = 0;
    std::int32_t startY = 0;
    while (FindStart(startX, startY))
    {
        std::vector<CMatrixContourStep> steps{{startX, startY, 0}};
        std::int32_t x = startX;
        std::int32_t y = startY;
        std::int32_t direction = kStartDirection;
        bool closed = false;
        for (std::int64_t searches = 0;; ++searches)
        {
            if (searches >= searchLimit)
            {
                return false;
            }
            bool moved = false;
            for (std::int32_t turn = -2; turn <= 3 && !moved; ++turn)
            {
                const std::int32_t candidate = (direction + turn + 8) % 8;
                if (IsBoundary(x + kDx[candidate], y + kDy[candidate]))
                {
                    x += kDx[candidate];
                    y += kDy[candidate];
                    direction = candidate;
                    moved = true;
                }
            }
            if (!moved)
            {
                break;
            }
            if (x == startX && y == startY)
            {
                closed = true;
                break;
            }
            steps.push_back({x, y, 0});
        }
        for (const CMatrixContourStep& step : steps)
        {
            At(step.x, step.y) = -1;
        }
        if (!closed)
        {
            continue;
        }
        if (Inside(startX - 1, startY) && At(startX - 1, startY) >= 1)
        {
            std::reverse(steps.begin(), steps.end());
        }
        contours.push_back(CMatrixContour{1, std::move(steps)});
    }
    return true;
}
