#pragma once

#include "dataprocessing/textureprocessing/ILaserIDData.h"
#include "framework/ui_framework/RefIdentifiable.h"

#include <memory>

class IPlatformLock;

ORVELLE_DECLARE_ERROR(CLaserIDDataError, ILaserIDDataError);

class ORVELLE_API CLaserIDData : public CRefIdentifiable, public ILaserIDData
{
public:
    // No planes yet; the size and plane count are kept as given (negative values as 0).
    CLaserIDData(std::int32_t width, std::int32_t height, std::int32_t planeCount);
    ~CLaserIDData() override;

    std::int32_t GetWidth() override;
    std::int32_t GetHeight() override;
    bool WriteToFile(const char* path) override;
    bool ReadFromFile(const char* path) override;

    std::int32_t GetPlaneCount() override;
    LaserIDPlanes* GetIDPlanes(std::int32_t type) override;
    void SetIDPlanes(const LaserIDPlanes* planes, std::int32_t type) override;
    void Clear() override;

private:
    // The planes of type 1 or 2 (null for another type) and whether they are allocated.
    LaserIDPlanes* PlanesOf(std::int32_t type);
    bool* AllocatedOf(std::int32_t type);
    // Under the lock: plane count planes of width × height bytes, all kNoLaser, unless the type has
    // them already.
    void AllocateIDPlanes(std::int32_t type);

    std::int32_t m_planeCount = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    bool m_type1Allocated = false;
    bool m_type2Allocated = false;
    LaserIDPlanes m_type2Planes;
    LaserIDPlanes m_type1Planes;
    std::unique_ptr<IPlatformLock> m_lock;
};
