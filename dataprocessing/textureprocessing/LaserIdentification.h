#pragma once

// Which laser made each stripe position: two stripes seen at one pixel are separated, in pan steps,
// by about the difference of their lasers' home positions, and the layout's pair table names the
// pair of lasers for a separation. The laser scan data runs this for its intersection data and
// layout when its laser ID data is asked for.

#include "dataprocessing/textureprocessing/ILaserIDData.h"
#include "dataprocessing/textureprocessing/ILaserIntersectionData.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstddef>
#include <cstdint>

class ILaserLayout;

namespace laseridentification
{
// A new laser ID data object for the intersection data's size and plane count becomes idData (so
// that it stays with the caller should the identification fail), and the ID planes of each type
// that has position planes are filled by IdentifyLasers. Raises CError when there is no
// intersection data, no position plane, no layout, or one plane for several active lasers; the
// caller wraps it with its own context.
void ComputeIDData(ILaserIntersectionData* intersectionData, ILaserLayout* layout,
                   CRefPtr<ILaserIDData>& idData);

// Fills ids (planeCount planes of pixelCount bytes, all ILaserIDData::kNoLaser on entry) from the
// positions (stored units: pan steps times panMultiplier, 0 taken as 1). With one active laser
// every position of plane 0 is that laser's; otherwise every pair of positions at a pixel is
// matched by its separation, and the best-scoring pair at the pixel wins. A position plane that is
// absent or too small has no positions.
void IdentifyLasers(ILaserLayout* layout, const LaserPositionPlanes& positions, LaserIDPlanes& ids,
                    std::size_t pixelCount, std::uint32_t planeCount, std::int32_t panMultiplier);
} // namespace laseridentification
