#pragma once

// What the tests of the motion and light controllers share: calibrations of a chosen type and the
// check that a controller takes its own type only.

#include "device/controllers/IScannerPartController.h"
#include "device/simulator/SimulatedMotors.h"
#include "device/tests/ScanCommFixture.h"
#include "shared/system/tests/RaisedError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CCalibrationOfType : public IScannerCalibration, public virtual CRefCounted
{
public:
    explicit CCalibrationOfType(std::int32_t type) : m_type(type) {}
    std::int32_t GetCalibrationType() override { return m_type; }

private:
    std::int32_t m_type;
};

// Every known type but the controller's own is refused, and so is no calibration at all.
inline void ExpectOnlyCalibrationType(IScannerPartController& controller, std::int32_t own)
{
    const std::vector<std::int32_t> types = {3, 5, 7, 8, 9, 10, 16};
    for (const std::int32_t type : types)
    {
        SCOPED_TRACE(type);
        const std::vector<std::string> chain = MessageChain(
            Raised([&]
                   { controller.SetCalibration(CRefPtr<IScannerCalibration>(new CCalibrationOfType(type))); })
                .get());
        if (type == own)
        {
            EXPECT_TRUE(chain.empty());
            continue;
        }
        EXPECT_EQ(chain, (std::vector<std::string>{"Error in method SetCalibration()",
                                                   "Calibration type does not match controller"}));
    }
    const std::vector<std::string> chain =
        MessageChain(Raised([&] { controller.SetCalibration(nullptr); }).get());
    EXPECT_EQ(chain, (std::vector<std::string>{"Error in method SetCalibration()",
                                               "NULL pointer in VALIDATE_POINTER_VX"}));
}

// The motor packets of this code once at least `count` of them arrived: commands without a reply
// may still be on their way when the call that sent them returns.
inline std::vector<DeviceCommand> Arrived(const CSimulatedMotors& motors, std::uint8_t code,
                                          std::size_t count)
{
    Eventually([&] { return motors.ReceivedWithCode(code).size() >= count; }, 2000);
    return motors.ReceivedWithCode(code);
}
