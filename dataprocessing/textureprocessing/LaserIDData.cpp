#include "dataprocessing/textureprocessing/LaserIDData.h"

#include "dataprocessing/textureprocessing/ILaserIntersectionData.h"
#include "shared/imaging/ISignalProcessingPrimitives.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/LocalLock.h"

#include <algorithm>
#include <new>

namespace
{
constexpr const char* kFile = "LaserIDData";
constexpr std::int32_t kWaitWithoutLimit = -1;
} // namespace

CLaserIDData::CLaserIDData(std::int32_t width, std::int32_t height, std::int32_t planeCount)
    : CRefIdentifiable(kClassId, kClassName), m_planeCount(std::max(0, planeCount)),
      m_width(std::max(0, width)), m_height(std::max(0, height))
{
    try
    {
        m_type1Planes.resize(static_cast<std::size_t>(m_planeCount));
        m_type2Planes.resize(static_cast<std::size_t>(m_planeCount));
        m_lock = CPlatformFactory::GetSingleton()->CreateMutex();
    }
    catch (...)
    {
        // Without its arrays or its lock the object is empty: every later allocation reports it.
        CError::LogAndDelete(
            WrapCurrentError<CLaserIDDataError>(kFile, __LINE__, "Unable to construct the laser ID data."));
        m_type1Planes.clear();
        m_type2Planes.clear();
        m_planeCount = m_width = m_height = 0;
    }
}

CLaserIDData::~CLaserIDData()
{
    try
    {
        Clear();
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCurrentError<CLaserIDDataError>(kFile, __LINE__, "Unable to free the laser ID data."));
    }
}

std::int32_t CLaserIDData::GetWidth()
{
    return m_width;
}

std::int32_t CLaserIDData::GetHeight()
{
    return m_height;
}

bool CLaserIDData::WriteToFile(const char*)
{
    return false;
}

bool CLaserIDData::ReadFromFile(const char*)
{
    return false;
}

std::int32_t CLaserIDData::GetPlaneCount()
{
    return m_planeCount;
}

LaserIDPlanes* CLaserIDData::PlanesOf(std::int32_t type)
{
    return type == ILaserIntersectionData::kType1   ? &m_type1Planes
           : type == ILaserIntersectionData::kType2 ? &m_type2Planes
                                                    : nullptr;
}

bool* CLaserIDData::AllocatedOf(std::int32_t type)
{
    return type == ILaserIntersectionData::kType1   ? &m_type1Allocated
           : type == ILaserIntersectionData::kType2 ? &m_type2Allocated
                                                    : nullptr;
}

void CLaserIDData::AllocateIDPlanes(std::int32_t type)
{
    LaserIDPlanes* planes = PlanesOf(type);
    bool* allocated = AllocatedOf(type);
    if (!planes)
    {
        return;
    }
    if (!m_lock)
    {
        throw NewError<CLaserIDDataError>(nullptr, kFile, __LINE__,
                                          "The laser ID data has no lock to allocate its planes under.");
    }
    CLocalLock lock;
    lock.Lock(m_lock.get(), true, kWaitWithoutLimit);
    if (*allocated)
    {
        return;
    }
    // The size is checked before anything is allocated: a plane never exceeds what one image buffer
    // may hold, whatever the size the data was made for.
    const std::uint64_t size =
        std::uint64_t{static_cast<std::uint32_t>(m_width)} * static_cast<std::uint32_t>(m_height);
    LaserIDPlanes fresh(static_cast<std::size_t>(m_planeCount));
    for (std::int32_t k = 0; k < m_planeCount; ++k)
    {
        try
        {
            if (size > ISignalProcessingPrimitives::kMaxBufferBytes)
            {
                throw std::bad_alloc();
            }
            fresh[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(size), kNoLaser);
        }
        catch (const std::bad_alloc&)
        {
            throw NewError<CLaserIDDataError>(
                nullptr, kFile, __LINE__, "Memory allocation Error at plane %d/%d Size=%lld",
                static_cast<int>(k), static_cast<int>(m_planeCount), static_cast<long long>(size));
        }
    }
    *planes = std::move(fresh);
    *allocated = true;
}

LaserIDPlanes* CLaserIDData::GetIDPlanes(std::int32_t type)
{
    if (!PlanesOf(type))
    {
        return nullptr;
    }
    AllocateIDPlanes(type);
    return PlanesOf(type);
}

void CLaserIDData::SetIDPlanes(const LaserIDPlanes* planes, std::int32_t type)
{
    try
    {
        const std::size_t count = static_cast<std::size_t>(m_planeCount);
        const std::size_t size = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
        if (!planes || planes->size() < count)
        {
            throw NewError(nullptr, kFile, __LINE__,
                           "ID array is not valid for the current expected size of the array.");
        }
        for (std::size_t k = 0; k < count; ++k)
        {
            if ((*planes)[k].size() < size)
            {
                throw NewError(nullptr, kFile, __LINE__,
                               "At least one ID plane is not valid for the size of the plane.");
            }
        }
        LaserIDPlanes* held = GetIDPlanes(type);
        if (!held)
        {
            return;
        }
        for (std::size_t k = 0; k < count; ++k)
        {
            std::copy_n((*planes)[k].begin(), size, (*held)[k].begin());
        }
    }
    catch (...)
    {
        throw WrapCurrentError(kFile, __LINE__, "Error setting laser ID planes.");
    }
}

void CLaserIDData::Clear()
{
    CLocalLock lock;
    lock.Lock(m_lock.get(), true, kWaitWithoutLimit);
    m_type1Planes = LaserIDPlanes();
    m_type2Planes = LaserIDPlanes();
    m_planeCount = m_width = m_height = 0;
    m_type1Allocated = m_type2Allocated = false;
}
