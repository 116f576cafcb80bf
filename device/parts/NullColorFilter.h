#pragma once

#include "device/parts/IColorFilter.h"

// Stands in for the colour filter wheel on scanners that have none: every filter operation says so.
class ORVELLE_API CNullColorFilter : public IColorFilter
{
public:
    void RefreshSettings() override;
    void GoRelative(double distance, double speed) override;
    void GoRelative(std::int32_t distance, std::uint32_t speed) override;
    void GoAbsolute(double target, double speed) override;
    void GoAbsolute(std::int32_t target, std::uint32_t speed) override;
    void Stop() override;
    void Locate() override;
    std::int32_t GetHomeReference() override;
    bool IsStopRequested() override;
    bool IsInstalled() override;
    std::uint32_t GetFilterCount() override;
    const SFilterDescriptor* GetFilterDescriptor(std::uint32_t index) override;
    std::int32_t GetFilterPosition(std::uint32_t index, std::int32_t depthRange) override;
    void MoveToFilter(std::int32_t name, std::int32_t depthRange) override;
    void GoEdgeCheck() override;
};
