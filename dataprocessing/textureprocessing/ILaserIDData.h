#pragma once

#include "compat/Export.h"
#include "framework/scan_framework/common/IScanOpData.h"

#include <cstdint>
#include <vector>

// One laser ID plane: width × height bytes, row after row, each the 0-based index (calibration
// order) of the laser that made the position at the same plane, type and pixel of the intersection
// data, or kNoLaser.
using LaserIDPlane = std::vector<std::uint8_t>;
// The ID planes of one type by plane index; plane k belongs to plane k of the intersection data.
using LaserIDPlanes = std::vector<LaserIDPlane>;

// The error base of the laser ID data; CLaserIDDataError derives from it.
ORVELLE_DECLARE_ERROR(ILaserIDDataError, IScanOpDataError);

// Which laser made each stripe position of a sweep, for both plane types. The planes of a type come
// into being on their first request, filled with kNoLaser; that allocation is locked so that two
// threads asking for one type get one set of planes. Reading and writing the bytes is not locked.
class ORVELLE_API ILaserIDData : public IScanOpData
{
public:
    // The identity of the data class in the object registry.
    static constexpr std::int32_t kClassId = 22236;
    static constexpr const char* kClassName = "Laser ID Data";
    // No laser is assigned to the position.
    static constexpr std::uint8_t kNoLaser = 255;

    // IScanOpData: GetWidth and GetHeight; the ID data has no file, so WriteToFile and ReadFromFile
    // return false.

    virtual std::int32_t GetPlaneCount() = 0;
    // Type 1 or 2: that type's planes, allocated first when needed (CLaserIDDataError when they
    // cannot be); null for any other type.
    virtual LaserIDPlanes* GetIDPlanes(std::int32_t type) = 0;
    // Copies plane count planes of width × height bytes into the planes of type 1 or 2 (any other
    // type changes nothing). Raises CError when the array is null or too short or a plane too small.
    virtual void SetIDPlanes(const LaserIDPlanes* planes, std::int32_t type) = 0;
    // Frees the planes of both types; size and plane count become 0.
    virtual void Clear() = 0;
};
