#pragma once

// Parts that are not motors, talking through a command monitor and the real command channel to a
// simulated scanner that answers their commands.

#include "device/DeviceCommandMonitor.h"
#include "device/parts/IScannerPart.h"
#include "device/simulator/SimulatedLights.h"
#include "device/tests/ScanCommFixture.h"

#include <memory>
#include <vector>

class CPartSimulatorFixture : public CScanCommFixture
{
protected:
    void SetUp() override
    {
        CScanCommFixture::SetUp();
        m_lights = std::make_unique<CSimulatedLights>(*m_scanner);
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
        m_lights.reset();
    }

    template <class T> CRefPtr<T> Attached(CRefPtr<T> part)
    {
        part->SetCommandMonitor(CRefPtr<IDeviceCommandMonitor>(m_monitor));
        return part;
    }

    // The packets of this code the scanner has received, once there are at least `count` of them
    // (commands without a reply may still be on their way).
    std::vector<DeviceCommand> Sent(std::uint8_t code, std::size_t count = 0) const
    {
        Eventually([&] { return m_scanner->GetReceivedCommands(code).size() >= count; }, 2000);
        return m_scanner->GetReceivedCommands(code);
    }

    // The parameter bytes 8 to 8 + n of a packet.
    static std::vector<std::uint8_t> Params(const DeviceCommand& packet, std::size_t n)
    {
        return {packet.bytes.begin() + DeviceCommand::kParamsOffset,
                packet.bytes.begin() + static_cast<long>(DeviceCommand::kParamsOffset + n)};
    }

    std::unique_ptr<CSimulatedLights> m_lights;
    CRefPtr<CDeviceCommandMonitor> m_monitor;
};

// The message chain of the error the call raises, outermost first; empty when it raises none.
template <class Call> std::vector<std::string> ErrorChain(Call&& call)
{
    const std::unique_ptr<CError> error = Raised(std::forward<Call>(call));
    return MessageChain(error.get());
}
