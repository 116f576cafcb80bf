#pragma once

// What the controllers' tests share: a calibration of a chosen type and little-endian words.

#include "device/controllers/IScannerCalibration.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>
#include <vector>

class CTypedCalibration : public IScannerCalibration, public virtual CRefCounted
{
public:
    explicit CTypedCalibration(std::int32_t type) : m_type(type) {}
    std::int32_t GetCalibrationType() override { return m_type; }

    static CRefPtr<IScannerCalibration> Make(std::int32_t type)
    {
        return CRefPtr<IScannerCalibration>(new CTypedCalibration(type));
    }

private:
    std::int32_t m_type;
};

inline void StoreU32Bytes(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
    {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}
