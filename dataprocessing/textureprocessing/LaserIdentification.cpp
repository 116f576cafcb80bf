#include "dataprocessing/textureprocessing/LaserIdentification.h"

#include "dataprocessing/textureprocessing/ILaserLayout.h"
#include "dataprocessing/textureprocessing/LaserIDData.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <climits>

namespace
{
constexpr const char* kFile = "LaserIdentification";
constexpr std::int32_t kNoPosition = ILaserIntersectionData::kNoPosition;
constexpr std::uint8_t kNoLaser = ILaserIDData::kNoLaser;
} // namespace

namespace laseridentification
{
void ComputeIDData(ILaserIntersectionData* intersectionData, ILaserLayout* layout,
                   CRefPtr<ILaserIDData>& idData)
{
    if (!intersectionData)
    {
        throw NewError(nullptr, kFile, __LINE__,
                       "Laser Intersection data has not been set into LaserScanData object.");
    }
    const std::int32_t width = intersectionData->GetWidth();
    const std::int32_t height = intersectionData->GetHeight();
    const std::uint32_t planeCount = intersectionData->GetPlaneCount();
    if (CRefPtr<IDebugOutput> debugOutput = SystemGetDebugOutput())
    {
        debugOutput->RecordComment("CLaserScanData::ComputeIDData",
                                   FormatText("W=%d H=%d NumPlanes=%d\n", static_cast<int>(width),
                                              static_cast<int>(height), static_cast<int>(planeCount))
                                       .c_str());
    }
    if (planeCount == 0)
    {
        throw NewError(nullptr, kFile, __LINE__,
                       "There are no laser data planes when trying to ID the lasers.");
    }
    idData = CRefPtr<ILaserIDData>(new CLaserIDData(
        width, height, static_cast<std::int32_t>(std::min<std::uint32_t>(planeCount, INT_MAX))));
    VALIDATE_POINTER_VX_v2(idData.Get(), 1);

    const std::size_t pixelCount =
        static_cast<std::size_t>(std::max(0, width)) * static_cast<std::size_t>(std::max(0, height));
    for (const std::int32_t type : {ILaserIntersectionData::kType1, ILaserIntersectionData::kType2})
    {
        const LaserPositionPlanes* positions = intersectionData->GetPlanes(type);
        if (!positions || positions->empty() || positions->front().empty())
        {
            continue;
        }
        LaserIDPlanes* ids = idData->GetIDPlanes(type);
        VALIDATE_POINTER_VX_v2(ids, 1);
        IdentifyLasers(layout, *positions, *ids, pixelCount, planeCount,
                       intersectionData->GetPanMultiplier());
    }
}

void IdentifyLasers(ILaserLayout* layout, const LaserPositionPlanes& positions, LaserIDPlanes& ids,
                    std::size_t pixelCount, std::uint32_t planeCount, std::int32_t panMultiplier)
{
    if (!layout)
    {
        throw NewError(nullptr, kFile, __LINE__, "Laser Layout has not been set into LaserScanData object.");
    }
    const std::vector<bool>& active = layout->GetActiveLasers();
    const auto activeCount = std::count(active.begin(), active.end(), true);
    const auto last = std::find(active.rbegin(), active.rend(), true);
    const std::int32_t single =
        last == active.rend() ? 0 : static_cast<std::int32_t>(active.rend() - last - 1);
    if (planeCount == 1 && activeCount >= 2)
    {
        throw NewError(
            nullptr, kFile, __LINE__,
            "Multiple active lasers, but only one laser data plane. Not enough data to disambiguate "
            "lasers.");
    }

    // Planes that are absent or shorter than the image (and ID planes likewise) take no part.
    const std::uint32_t count =
        static_cast<std::uint32_t>(std::min<std::size_t>({planeCount, positions.size(), ids.size()}));
    std::vector<const std::int32_t*> P(count, nullptr);
    std::vector<std::uint8_t*> I(count, nullptr);
    for (std::uint32_t k = 0; k < count; ++k)
    {
        if (positions[k].size() >= pixelCount && ids[k].size() >= pixelCount)
        {
            P[k] = positions[k].data();
            I[k] = ids[k].data();
        }
    }
    auto valid = [&](std::uint32_t k, std::size_t x) { return P[k] && P[k][x] != kNoPosition; };

    // Without an active laser no position has a laser: the empty pair table would name laser 0.
    if (activeCount == 0)
    {
        return;
    }
    if (activeCount == 1)
    {
        for (std::size_t x = 0; count > 0 && x < pixelCount; ++x)
        {
            if (valid(0, x))
            {
                I[0][x] = static_cast<std::uint8_t>(single);
            }
        }
        return;
    }

    const std::int64_t multiplier = panMultiplier == 0 ? 1 : panMultiplier;
    for (std::size_t x = 0; x < pixelCount; ++x)
    {
        std::int32_t best = INT_MAX;
        for (std::uint32_t k0 = 0; k0 + 1 < count; ++k0)
        {
            if (!valid(k0, x))
            {
                continue;
            }
            for (std::uint32_t k1 = k0 + 1; k1 < count; ++k1)
            {
                if (!valid(k1, x))
                {
                    continue;
                }
                // In 64 bits: two positions far apart (a masked one among them) must not wrap.
                const std::int64_t steps = (std::int64_t{P[k1][x]} - P[k0][x]) / multiplier;
                const auto separation =
                    static_cast<std::int32_t>(std::clamp<std::int64_t>(steps, INT_MIN, INT_MAX));
                std::int32_t first = 0;
                std::int32_t second = 0;
                std::int32_t score = 0;
                layout->IdentifyPair(separation, first, second, score);
                if (I[k0][x] == kNoLaser || score < best)
                {
                    I[k0][x] = static_cast<std::uint8_t>(first);
                }
                if (I[k1][x] == kNoLaser || score < best)
                {
                    I[k1][x] = static_cast<std::uint8_t>(second);
                    if (score < best)
                    {
                        best = score;
                    }
                }
            }
        }
    }
}
} // namespace laseridentification
