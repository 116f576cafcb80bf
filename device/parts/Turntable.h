#pragma once

#include "device/parts/IScannerMotor.h"
#include "shared/platform/IPlatformInfiniteLock.h"

#include <memory>

// The turntable of revision 0, and the base of the later ones. Building and sending a command runs
// under the turntable's own re-entrant lock, so two threads never interleave its commands.
class ORVELLE_API CTurntable : public IScannerMotor
{
public:
    // The connection check reads this word of the scanner's firmware.
    static constexpr std::uint32_t kConnectionAddress = 0xE4420730u;

    CTurntable();
    ~CTurntable() override;

    void RefreshSettings() override;
    void GoRelative(double distance, double speed) override;
    void GoRelative(std::int32_t distance, std::uint32_t speed) override;
    void GoAbsolute(double target, double speed) override;
    void GoAbsolute(std::int32_t target, std::uint32_t speed) override;
    void Stop() override;
    virtual bool IsTurntableConnected();

    // Finds home, waiting for a running move first and for the search itself.
    void Locate();

private:
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
};
