#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

class IText;

// Facts about the computer the suite runs on. Every call asks the system afresh.
class ORVELLE_API IPlatformSystemInfo : public virtual IRefCounted
{
public:
    // The processor's name and its speed in MHz as decimal text; both "unavailable" when reading
    // them failed.
    virtual void GetCPUInfo(IText& name, IText& speed) = 0;
    // Physical and virtual memory in KB; a figure beyond 32 bits reads 4,294,967,295.
    virtual void GetMemoryStatus(std::uint32_t& totalPhysical, std::uint32_t& availablePhysical,
                                 std::uint32_t& totalVirtual, std::uint32_t& availableVirtual) = 0;
    // Free KB of the disk holding the directory (null: the current one), for the caller and in all;
    // a figure beyond 32 bits reads 4,294,967,295.
    virtual void GetDiskSpace(std::uint32_t& freeForCaller, std::uint32_t& totalFree,
                              const char* directory) = 0;
    virtual void GetOSName(IText& name) = 0;
    // Pixels of the primary display; 0 while no display is known.
    virtual void GetScreenSize(std::int32_t& width, std::int32_t& height) = 0;
    // Leaves the output unchanged (and hands the failure to the error manager) when it fails.
    virtual void GetComputerName(IText& name) = 0;
    // The special folder of the type, created when missing: 1 settings (roaming application data),
    // 2 local application data, 3 application data of all users, 4 documents, any other as 1.
    virtual void GetSpecialPath(std::int32_t type, IText& path) = 0;
    // MHz; 0 when unknown.
    virtual std::uint32_t GetCPUSpeed() = 0;
    // MB.
    virtual std::uint32_t GetTotalRAM() = 0;
    virtual std::uint32_t GetAvailableRAM() = 0;
    // KB: an estimate of the largest block the process could allocate now.
    virtual std::uint32_t GetMaxAllocatable(std::uint32_t toleranceKb) = 0;
};
