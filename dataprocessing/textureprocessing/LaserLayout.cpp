#include "dataprocessing/textureprocessing/LaserLayout.h"

#include "dataprocessing/textureprocessing/ILaserPlane.h"
#include "dataprocessing/textureprocessing/LaserCalibrationParts.h"
#include "dataprocessing/textureprocessing/LaserGeometry.h"
#include "shared/imaging/ISignalProcessingPrimitives.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace
{
constexpr const char* kFile = "LaserLayout";

// Home positions and measured separations are pan steps far inside the int32 range; a hostile or
// broken value saturates rather than wraps, so that it can only fail to match.
std::int32_t Saturated(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

std::int32_t AbsSaturated(std::int32_t value)
{
    return value == INT_MIN ? INT_MAX : std::abs(value);
}
} // namespace

CRefPtr<ILaserLayout> CreateLaserLayout()
{
    return CRefPtr<ILaserLayout>(new CLaserLayout());
}

std::int32_t CLaserLayout::GetLaserCount()
{
    return m_laserCount;
}

std::int32_t CLaserLayout::GetActiveLaserCount()
{
    return m_activeCount;
}

std::int32_t CLaserLayout::GetSingleActiveLaser()
{
    return m_activeCount == 1 ? m_singleActiveLaser : -1;
}

void CLaserLayout::GetPlane(CRefPtr<ILaserPlane>& plane, std::uint32_t index)
{
    if (index >= m_planes.size())
    {
        throw NewError<CLaserLayoutError>(nullptr, kFile, __LINE__,
                                          "Unable to get the laser at index: %d.  There aren't that many "
                                          "active lasers.",
                                          static_cast<int>(index));
    }
    plane = m_planes[index];
}

void CLaserLayout::GetPlaneById(CRefPtr<ILaserPlane>& plane, std::int32_t laserId)
{
    const auto found = m_idMap.find(laserId);
    plane = found == m_idMap.end() ? nullptr : m_planes[static_cast<std::size_t>(found->second)];
}

void CLaserLayout::SetMatchThreshold(std::int32_t threshold)
{
    m_matchThreshold = threshold;
}

std::int32_t CLaserLayout::GetMinSeparation()
{
    if (m_pairCount == 0)
    {
        return -1;
    }
    std::int32_t minAbs = 0;
    int index = 0;
    ISignalProcessingPrimitives::MinAbsIndex(m_separations.data(), static_cast<int>(m_pairCount), &minAbs,
                                             &index);
    return minAbs;
}

void CLaserLayout::IdentifyPair(std::int32_t separation, std::int32_t& first, std::int32_t& second,
                                std::int32_t& score)
{
    if (m_pairCount == 0)
    {
        first = second = score = 0;
        return;
    }
    const std::int64_t measured = AbsSaturated(separation);
    for (std::uint32_t i = 0; i < m_pairCount; ++i)
    {
        m_work[i] = Saturated(std::int64_t{m_separations[i]} - measured);
    }
    std::int32_t mismatch = 0;
    int best = 0;
    ISignalProcessingPrimitives::MinAbsIndex(m_work.data(), static_cast<int>(m_pairCount), &mismatch, &best);
    if (mismatch > m_matchThreshold)
    {
        first = second = score = INT_MAX;
        return;
    }
    score = mismatch;
    const auto& pair = m_pairs[static_cast<std::size_t>(best)];
    first = separation >= 0 ? pair.first : pair.second;
    second = separation >= 0 ? pair.second : pair.first;
}

void CLaserLayout::SetPlanes(const std::vector<CRefPtr<ILaserPlane>>& planes)
{
    for (const CRefPtr<ILaserPlane>& plane : planes)
    {
        VALIDATE_POINTER_VX_v2(plane.Get(), 1);
    }
    m_homePositions.clear();
    m_idMap.clear();
    m_pairs.clear();
    m_active.clear();
    m_planes = planes;
    m_activeCount = 0;
    for (std::size_t i = 0; i < m_planes.size(); ++i)
    {
        m_active.push_back(true);
        ++m_activeCount;
        m_homePositions.push_back(m_planes[i]->GetHomePosition());
        m_idMap[m_planes[i]->GetIndex()] = static_cast<std::int32_t>(i);
    }
    m_laserCount = static_cast<std::int32_t>(m_planes.size());
    // The single active laser must name a laser of these planes: left over from earlier planes it
    // could lie beyond them.
    if (m_laserCount > 0)
    {
        m_singleActiveLaser = m_laserCount - 1;
    }
    BuildPairTable();
}

void CLaserLayout::SetActiveLasers(const std::vector<bool>& active)
{
    if (active.size() != static_cast<std::size_t>(m_laserCount))
    {
        throw NewError<CLaserLayoutError>(nullptr, kFile, __LINE__,
                                          "Size mismatch: # of laser planes and # of active/inactive lasers");
    }
    m_active = active;
    m_activeCount = 0;
    for (std::size_t i = 0; i < m_active.size(); ++i)
    {
        if (m_active[i])
        {
            ++m_activeCount;
            m_singleActiveLaser = static_cast<std::int32_t>(i);
        }
    }
    BuildPairTable();
}

const std::vector<bool>& CLaserLayout::GetActiveLasers()
{
    return m_active;
}

double CLaserLayout::GetMaxLaserAngleDifference()
{
    double largest = 0.0;
    bool havePrevious = false;
    double previous = 0.0;
    for (std::size_t i = 0; i < m_planes.size(); ++i)
    {
        if (!m_active[i])
        {
            continue;
        }
        CVector4 dirA[2], dirB[2], point[2];
        m_planes[i]->GetGeometry(dirA[0].data(), dirA[1].data(), dirB[0].data(), dirB[1].data(),
                                 point[0].data(), point[1].data());
        const double angle = lasergeometry::LaserAngle(dirB[0]);
        if (havePrevious)
        {
            largest = std::max(largest, std::abs(angle - previous));
        }
        previous = angle;
        havePrevious = true;
    }
    return largest * 180.0 / std::numbers::pi;
}

void CLaserLayout::BuildPairTable()
{
    const std::int64_t n = m_activeCount;
    if (n < 2)
    {
        m_pairCount = 0;
        m_pairs.clear();
        return;
    }
    m_pairCount = static_cast<std::uint32_t>(n * (n - 1) / 2);
    m_separations.assign(m_pairCount, 0);
    m_work.assign(m_pairCount, 0);
    m_pairs.clear();
    m_pairs.reserve(m_pairCount);

    std::int32_t min1 = INT_MAX;
    std::int32_t min2 = INT_MAX;
    std::size_t next = 0;
    for (std::int32_t j = 0; j + 1 < m_laserCount; ++j)
    {
        if (!m_active[static_cast<std::size_t>(j)])
        {
            continue;
        }
        for (std::int32_t k = j + 1; k < m_laserCount; ++k)
        {
            if (!m_active[static_cast<std::size_t>(k)])
            {
                continue;
            }
            const std::int32_t separation =
                Saturated(std::int64_t{m_homePositions[static_cast<std::size_t>(j)]} -
                          m_homePositions[static_cast<std::size_t>(k)]);
            m_separations[next++] = separation;
            const std::int32_t a = AbsSaturated(separation);
            if (a < min1)
            {
                min2 = min1;
                min1 = a;
            }
            else if (a < min2)
            {
                min2 = a;
            }
            m_pairs.emplace_back(k, j);
        }
    }
    if (m_matchThreshold == 0)
    {
        m_matchThreshold = min2 == INT_MAX ? min1 / 2 + 1 : (min2 - min1) / 3 + 1;
    }
}
