// Plane consolidation and gap filling of the laser intersection data.

#include "dataprocessing/textureprocessing/LaserIntersectionData.h"

#include "shared/system/IDebugOutput.h"
#include "shared/system/SystemHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace
{
constexpr const char* kFile = "LaserIntersectionDataPlanes";
constexpr const char* kConsolidateArea = "CLaserIntersectionData::ConsolidatePlanes";
constexpr std::int32_t kEmpty = ILaserIntersectionData::kNoPosition;
// Work flags of the gap filling.
constexpr std::int32_t kUnclaimed = -1;
constexpr std::int32_t kClaimed = 1;

// Positions near the ends of the int32 range (the masked mark is INT_MAX − 1) would overflow a sum
// or a difference of two of them: both are taken in 64 bits.
std::int64_t Distance(std::int32_t a, std::int32_t b)
{
    return std::llabs(std::int64_t{a} - b);
}

std::int32_t Midpoint(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>((std::int64_t{a} + b) / 2);
}

// The window field is int32; a product beyond its range is kept at the nearest end.
std::int32_t ToWindowField(std::int64_t window)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        window, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The planes of one type below the plane count, an absent plane as null.
std::vector<std::int32_t*> PlanePointers(std::optional<LaserPositionPlanes>& array, std::uint32_t count)
{
    std::vector<std::int32_t*> planes(count, nullptr);
    if (array)
    {
        for (std::uint32_t i = 0; i < count && i < array->size(); ++i)
        {
            if (!(*array)[i].empty())
            {
                planes[i] = (*array)[i].data();
            }
        }
    }
    return planes;
}

// One pass of the gap filling over the present planes of one type.
class CGapFiller
{
public:
    CGapFiller(const std::vector<std::int32_t*>& planes, std::uint32_t width, std::int64_t window,
               std::int32_t multiplier, std::vector<std::int32_t>& claimedA,
               std::vector<std::int32_t>& claimedB)
        : m_planes(planes), m_width(width), m_window(window), m_multiplier(multiplier), m_claimedA(claimedA),
          m_claimedB(claimedB)
    {
    }

    void Pass(std::uint32_t height)
    {
        if (height <= 3 || m_width <= 2)
        {
            return;
        }
        // Rows 1 to height − 3: the row height − 2 is left unvisited, as the fill pass has always
        // done, so that filled data sets stay those of the suite.
        for (std::uint32_t row = 1; row + 3 <= height; ++row)
        {
            for (std::uint32_t column = 1; column + 2 <= m_width; ++column)
            {
                const std::size_t x = std::size_t{row} * m_width + column;
                if (!Fill(x, x - m_width, x + m_width))
                {
                    Fill(x, x - 1, x + 1);
                }
            }
        }
    }

private:
    std::size_t CountAt(std::size_t pixel) const
    {
        std::size_t count = 0;
        for (const std::int32_t* plane : m_planes)
        {
            count += plane[pixel] != kEmpty;
        }
        return count;
    }

    // True when the pixel needs nothing or at least one value was filled.
    bool Fill(std::size_t x, std::size_t a, std::size_t b)
    {
        const std::size_t countA = CountAt(a);
        const std::size_t countX = CountAt(x);
        const std::size_t countB = CountAt(b);
        if (countX > 2 || (countX >= countB && countX >= countA))
        {
            return true;
        }
        const std::size_t target = std::max(countB, countA) - countX;
        const std::size_t n = m_planes.size();
        std::fill_n(m_claimedA.begin(), n, kUnclaimed);
        std::fill_n(m_claimedB.begin(), n, kUnclaimed);
        // Neighbour values that a value at x already explains are not used again.
        for (const std::int32_t* own : m_planes)
        {
            if (own[x] == kEmpty)
            {
                continue;
            }
            for (std::size_t k = 0; k < n; ++k)
            {
                if (Distance(m_planes[k][a], own[x]) < m_window)
                {
                    m_claimedA[k] = kClaimed;
                }
                if (Distance(m_planes[k][b], own[x]) < m_window)
                {
                    m_claimedB[k] = kClaimed;
                }
            }
        }
        std::size_t filled = 0;
        for (std::size_t j = 0; j < n && filled < target; ++j)
        {
            if (m_planes[j][x] != kEmpty)
            {
                continue;
            }
            if (!FillFromPair(m_planes[j][x], a, b))
            {
                return filled > 0;
            }
            ++filled;
        }
        return filled > 0;
    }

    // The first unclaimed value at a that an unclaimed value at b agrees with fills the target.
    bool FillFromPair(std::int32_t& target, std::size_t a, std::size_t b)
    {
        const std::size_t n = m_planes.size();
        for (std::size_t l = 0; l < n; ++l)
        {
            const std::int32_t d = m_planes[l][a];
            if (m_claimedA[l] != kUnclaimed || d == kEmpty)
            {
                continue;
            }
            for (std::size_t q = 0; q < n; ++q)
            {
                if (m_claimedB[q] == kUnclaimed && Distance(m_planes[q][b], d) < m_window)
                {
                    target = m_multiplier == 1 ? d : Midpoint(m_planes[q][b], d);
                    m_claimedA[l] = kClaimed;
                    m_claimedB[q] = kClaimed;
                    return true;
                }
            }
        }
        return false;
    }

    const std::vector<std::int32_t*>& m_planes;
    std::uint32_t m_width;
    std::int64_t m_window;
    std::int32_t m_multiplier;
    std::vector<std::int32_t>& m_claimedA;
    std::vector<std::int32_t>& m_claimedB;
};
} // namespace

bool CLaserIntersectionData::ConsolidatePlanes()
{
    const std::uint32_t count = m_planeCount;
    if (count == 0)
    {
        throw NewError<CLaserIntersectionDataError>(
            nullptr, kFile, __LINE__, "No planes have been set before calling ConsolidatePlanes().");
    }
    if (m_pandriveThreshold == kNoPosition || m_pandriveThreshold < 1)
    {
        throw NewError<CLaserIntersectionDataError>(
            nullptr, kFile, __LINE__, "Invalid laser pandrive threshold in ConsolidatePlanes().");
    }
    const std::int64_t window = std::int64_t{m_panMultiplier} * m_pandriveThreshold;
    m_window = ToWindowField(window);
    if (!GetPlane(0, kType1) || !GetPlane(0, kType2))
    {
        return false;
    }
    CheckPlaneSizes("ConsolidatePlanes()");
    ClearPanPositions();

    const std::size_t pixels = std::size_t{m_width} * m_height;
    std::vector<std::int32_t*> firsts = PlanePointers(m_type1, count);
    const std::vector<std::int32_t*> seconds = PlanePointers(m_type2, count);
    std::int64_t seen = 0;
    std::int64_t consolidated = 0;
    for (std::size_t i = 0; i < pixels; ++i)
    {
        for (std::int32_t* first : firsts)
        {
            if (!first || first[i] == kEmpty)
            {
                continue;
            }
            const std::int32_t v = first[i];
            ++seen;
            first[i] = kEmpty;
            // The nearest second edge at or after the first one and closer than the window; of
            // equal distances the lowest plane.
            std::int64_t best = window;
            std::int32_t* partner = nullptr;
            for (std::int32_t* second : seconds)
            {
                if (!second || second[i] == kEmpty)
                {
                    continue;
                }
                const std::int64_t d = std::int64_t{second[i]} - v;
                if (d >= 0 && d < best)
                {
                    best = d;
                    partner = &second[i];
                }
            }
            if (partner)
            {
                const std::int32_t centre = Midpoint(*partner, v);
                first[i] = centre;
                AddPanPosition(centre);
                *partner = kEmpty;
                ++consolidated;
            }
        }
    }
    CRefPtr<IDebugOutput> output = SystemGetDebugOutput();
    if (output)
    {
        output->RecordComment(kConsolidateArea, "Data Points R:%lld Cons:%lld", static_cast<long long>(seen),
                              static_cast<long long>(consolidated));
    }

    for (LaserPositionPlane& plane : *m_type2)
    {
        plane = LaserPositionPlane();
    }

    // One shift pass: a value moves down at most one plane per pixel.
    for (std::size_t i = 0; i < pixels; ++i)
    {
        for (std::uint32_t j = 0; j + 1 < count; ++j)
        {
            if (firsts[j] && firsts[j + 1] && firsts[j][i] == kEmpty)
            {
                firsts[j][i] = firsts[j + 1][i];
                firsts[j + 1][i] = kEmpty;
            }
        }
    }

    // Planes left without a position go; the others close up in their order.
    LaserPositionPlanes& planes = *m_type1;
    const std::size_t slots = planes.size();
    LaserPositionPlanes kept;
    for (std::uint32_t j = 0; j < count && j < slots; ++j)
    {
        LaserPositionPlane& plane = planes[j];
        if (!plane.empty() &&
            std::any_of(plane.begin(), plane.end(), [](std::int32_t v) { return v != kEmpty; }))
        {
            kept.push_back(std::move(plane));
        }
    }
    const auto remaining = static_cast<std::uint32_t>(kept.size());
    kept.resize(std::max<std::size_t>(slots, kept.size()));
    planes = std::move(kept);
    if (output)
    {
        output->RecordComment(kConsolidateArea, "NumPlanes Before/After: %u / %u", count, remaining);
    }
    m_planeCount = remaining;
    return true;
}

void CLaserIntersectionData::FillInTheBlanks()
{
    const std::uint32_t count = m_planeCount;
    if (count == 0)
    {
        throw NewError<CLaserIntersectionDataError>(
            nullptr, kFile, __LINE__, "No planes have been set before calling FillInTheBlanks().");
    }
    // Without a threshold there is no window in which neighbours could agree: nothing is filled.
    if (m_pandriveThreshold == kNoPosition || m_pandriveThreshold < 1)
    {
        return;
    }
    CheckPlaneSizes("FillInTheBlanks()");
    const std::int64_t window = std::int64_t{m_panMultiplier} * m_pandriveThreshold;
    m_window = ToWindowField(window / 2);
    m_claimedAbove.assign(count, kUnclaimed);
    m_claimedBelow.assign(count, kUnclaimed);
    for (std::optional<LaserPositionPlanes>* array : {&m_type1, &m_type2})
    {
        if (!*array)
        {
            continue;
        }
        std::vector<std::int32_t*> planes = PlanePointers(*array, count);
        std::erase(planes, nullptr);
        CGapFiller filler(planes, m_width, window / 2, m_panMultiplier, m_claimedAbove, m_claimedBelow);
        filler.Pass(m_height);
        filler.Pass(m_height);
    }
    m_window = ToWindowField(window);
    m_claimedAbove = {};
    m_claimedBelow = {};
}
