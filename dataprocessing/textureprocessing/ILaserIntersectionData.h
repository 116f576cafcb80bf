#pragma once

#include "compat/Export.h"
#include "framework/scan_framework/common/IScanOpData.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// One position plane: width × height pan positions, row after row (index = row × width + column).
// A plane holds exactly width × height values; an empty plane is an absent one (a null entry).
using LaserPositionPlane = std::vector<std::int32_t>;
// The planes of one type by plane index. The array may have more entries than the plane count; the
// entries from the plane count on are not in use.
using LaserPositionPlanes = std::vector<LaserPositionPlane>;
// Pan-drive positions at the start and at the end of one frame.
using LaserFramePosition = std::pair<std::int32_t, std::int32_t>;

// The result of a laser sweep: for every camera pixel and every stripe plane the pan position at
// which a stripe edge crossed the pixel, in two plane types (the two kinds of stripe edge), with
// the image size, the pan multiplier, the pan positions and the frame positions. The object is used
// by one thread at a time.
class ORVELLE_API ILaserIntersectionData : public IScanOpData
{
public:
    // The identity of the data class in the object registry.
    static constexpr std::int32_t kClassId = 22235;
    static constexpr const char* kClassName = "Laser Intersection Data";
    // No edge crossed the pixel.
    static constexpr std::int32_t kNoPosition = INT_MAX;
    // The pixel is masked out (stripe detection).
    static constexpr std::int32_t kMaskedPosition = INT_MAX - 1;
    // The two plane types. With the analyzer's scan direction true, type 1 holds the rising edges
    // and type 2 the falling edges; with direction false the reverse.
    static constexpr std::int32_t kType1 = 1;
    static constexpr std::int32_t kType2 = 2;

    // IScanOpData: GetWidth, GetHeight, WriteToFile (path) and ReadFromFile (path). Both file
    // operations return false when the file cannot be opened (or, for writing, created) and raise
    // CLaserIntersectionDataError when anything else fails; a file that is not a whole
    // intersection-data file is refused, never half read.

    virtual std::uint32_t GetPlaneCount() const = 0;
    // That type's array, null for a type other than 1 and 2 or when the type has no array.
    virtual LaserPositionPlanes* GetPlanes(std::int32_t type) = 0;
    virtual const LaserPositionPlanes* GetPlanes(std::int32_t type) const = 0;
    // The values of plane index of the type; null when index ≥ plane count, for a type other than
    // 1 and 2, when the type has no array or when the entry is absent.
    virtual std::int32_t* GetPlane(std::uint32_t index, std::int32_t type) = 0;
    virtual const std::int32_t* GetPlane(std::uint32_t index, std::int32_t type) const = 0;
    // Frees the planes of both types and both arrays; plane count 0, interpolated false, half
    // resolution true, pan positions emptied. Frame positions, size and pan multiplier stay.
    virtual void Clear() = 0;
    // Type 1 or 2: the array (or no array, for nullopt) replaces that type's array. Whatever the
    // type, count becomes the plane count; entries missing from an array shorter than the count are
    // absent planes. Every present plane must hold width × height values once the image info is
    // set: consolidation, gap filling and writing refuse planes of another size.
    virtual void SetPlanes(std::optional<LaserPositionPlanes> planes, std::uint32_t count,
                           std::int32_t type) = 0;
    // Takes that type's array out of the object (which then has none for the type) so that the
    // caller can enlarge it and hand it back with SetPlanes; nullopt when there was none.
    virtual std::optional<LaserPositionPlanes> TakePlanes(std::int32_t type) = 0;
    virtual void SetImageInfo(std::uint32_t width, std::uint32_t height, bool interpolated,
                              bool halfResolution) = 0;
    virtual bool IsHalfResolution() const = 0;
    virtual bool IsInterpolated() const = 0;
    virtual std::int32_t GetPanMultiplier() const = 0;
    virtual void SetPanMultiplier(std::int32_t multiplier) = 0;
    // In pan-drive steps; the window of consolidation and gap filling is multiplier × threshold.
    virtual void SetPandriveThreshold(std::int32_t threshold) = 0;
    // Pairs each type-1 edge with the nearest type-2 edge that follows it within the window and
    // keeps the midpoints as the only planes (type 1). False, with nothing changed, when either
    // type is missing; CLaserIntersectionDataError without planes or threshold.
    virtual bool ConsolidatePlanes() = 0;
    // Fills single missing positions from neighbours that agree within half the window.
    virtual void FillInTheBlanks() = 0;
    virtual void AddFramePositions(std::int32_t start, std::int32_t end) = 0;
    // A position already there is ignored.
    virtual void AddPanPosition(std::int32_t position) = 0;
    // Empties the pan positions and the frame positions.
    virtual void ClearPanPositions() = 0;
    // Unique and ascending.
    virtual const std::set<std::int32_t>& GetPanPositions() const = 0;
    // In the order they were added.
    virtual const std::vector<LaserFramePosition>& GetFramePositions() const = 0;
};
