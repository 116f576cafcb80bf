#pragma once

#include "device/parts/IScannerMotor.h"

#include <cstdint>

// One filter of the colour wheel.
struct SFilterDescriptor
{
    std::int32_t Name;
    std::int32_t Kind;
    double Centre;
    double LowEdge;
    double HighEdge;
    double Width;
    double Transmission;
    double Order;
};
static_assert(sizeof(SFilterDescriptor) == 56);

// The colour filter wheel in front of the camera: filter selection on top of the motor.
class ORVELLE_API IColorFilter : public IScannerMotor
{
public:
    virtual void Locate() = 0;
    virtual std::int32_t GetHomeReference() = 0;
    virtual bool IsStopRequested() = 0;
    virtual bool IsInstalled() = 0;
    virtual std::uint32_t GetFilterCount() = 0;
    virtual const SFilterDescriptor* GetFilterDescriptor(std::uint32_t index) = 0;
    virtual std::int32_t GetFilterPosition(std::uint32_t index, std::int32_t depthRange) = 0;
    virtual void MoveToFilter(std::int32_t name, std::int32_t depthRange) = 0;
    virtual void GoEdgeCheck() = 0;
};
