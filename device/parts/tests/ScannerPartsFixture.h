#pragma once

// Scanner parts talking through a command monitor and the real command channel to a simulated
// scanner whose motors move in real time.

#include "device/DeviceCommandMonitor.h"
#include "device/parts/IScannerMotor.h"
#include "device/simulator/SimulatedMotors.h"
#include "device/tests/ScanCommFixture.h"

#include <memory>
#include <vector>

class CScannerPartsFixture : public CScanCommFixture
{
protected:
    void SetUp() override
    {
        CScanCommFixture::SetUp();
        m_motors = std::make_unique<CSimulatedMotors>(*m_scanner);
        m_monitor = new CDeviceCommandMonitor();
        m_monitor->SetScanComm(CRefPtr<IScanComm>(m_comm));
        m_comm->SetStatusListener(CRefPtr<IScanCommStatusListener>(m_monitor));
        m_monitor->Initialize();
    }

    void TearDown() override
    {
        m_comm->SetStatusListener(nullptr);
        CScanCommFixture::TearDown();
        m_monitor = nullptr;
        m_motors.reset();
    }

    // The part with the monitor, and waits short enough for a test.
    template <class T> CRefPtr<T> Ready(CRefPtr<T> part)
    {
        part->SetCommandMonitor(CRefPtr<IDeviceCommandMonitor>(m_monitor));
        part->SetWaitLimit(3000);
        return part;
    }

    std::vector<DeviceCommand> Sent(std::uint8_t code) const { return m_motors->ReceivedWithCode(code); }

    // The stops among the packets of the GO command (speed and distance 0).
    std::size_t Stops() const
    {
        std::size_t stops = 0;
        for (const DeviceCommand& go : Sent(IScannerMotor::CMD_MOTOR_GO))
        {
            stops += go.U16(10) == 0 && go.U32(12) == 0 ? 1 : 0;
        }
        return stops;
    }

    std::unique_ptr<CSimulatedMotors> m_motors;
    CRefPtr<CDeviceCommandMonitor> m_monitor;
};
