#pragma once

#include "dataprocessing/textureprocessing/ILaserLayout.h"

#include <map>
#include <utility>

ORVELLE_DECLARE_ERROR(CLaserLayoutError, ILaserLayoutError);

// The calibration's planes and the pair table: for every pair of active lasers j < k the difference
// of their home positions, so that the separation of two stripes seen at one pixel names the two
// lasers that made them. The table is rebuilt whenever the planes or the active flags change. The
// layout has no lock: it is filled by the calibration before the scan data uses it.
class ORVELLE_API CLaserLayout : public virtual CRefCounted, public ILaserLayout
{
public:
    CLaserLayout() = default;
    ~CLaserLayout() override = default;

    std::int32_t GetLaserCount() override;
    std::int32_t GetActiveLaserCount() override;
    std::int32_t GetSingleActiveLaser() override;
    void GetPlane(CRefPtr<ILaserPlane>& plane, std::uint32_t index) override;
    void GetPlaneById(CRefPtr<ILaserPlane>& plane, std::int32_t laserId) override;
    // 0 makes the next rebuild of the pair table compute it; any other value is kept.
    void SetMatchThreshold(std::int32_t threshold) override;
    // −1 without a pair.
    std::int32_t GetMinSeparation() override;
    // (first, second, score) of the pair whose separation is nearest to |separation|: (0, 0, 0)
    // without pairs, (INT_MAX, INT_MAX, INT_MAX) when the nearest misses by more than the match
    // threshold. A negative separation swaps first and second.
    void IdentifyPair(std::int32_t separation, std::int32_t& first, std::int32_t& second,
                      std::int32_t& score) override;
    void SetPlanes(const std::vector<CRefPtr<ILaserPlane>>& planes) override;
    // Raises CLaserLayoutError, with nothing changed, unless there is one flag per laser.
    void SetActiveLasers(const std::vector<bool>& active) override;
    const std::vector<bool>& GetActiveLasers() override;
    // In degrees: the largest difference between the angles (LaserAngle of the rising edge's second
    // direction) of successive active lasers; 0 with fewer than two.
    double GetMaxLaserAngleDifference() override;

    std::int32_t GetMatchThreshold() const { return m_matchThreshold; }

private:
    void BuildPairTable();

    std::vector<CRefPtr<ILaserPlane>> m_planes;
    std::vector<std::int32_t> m_homePositions;
    std::map<std::int32_t, std::int32_t> m_idMap;
    std::int32_t m_matchThreshold = 0;
    std::vector<std::int32_t> m_separations;
    std::vector<std::int32_t> m_work;
    std::vector<std::pair<std::int32_t, std::int32_t>> m_pairs;
    std::uint32_t m_pairCount = 0;
    std::vector<bool> m_active;
    std::int32_t m_activeCount = 0;
    std::int32_t m_laserCount = 0;
    std::int32_t m_singleActiveLaser = 0;
};
