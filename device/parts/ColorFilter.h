#pragma once

#include "device/parts/IColorFilter.h"

#include <array>
#include <atomic>

// The colour filter wheel of revision 0x300 and later (motor 2). MoveToFilter leaves the
// positioning to the scanner and skips a move to the filter it moved to last, as long as no other
// command of the wheel came in between.
class ORVELLE_API CColorFilter : public IColorFilter
{
public:
    static constexpr std::uint32_t kFilterCount = 12;
    static constexpr std::uint32_t kWheelWaitMs = 6000;

    CColorFilter();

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

private:
    // Clears the stop request and refuses a stalled wheel with the message.
    void BeginMove(const char* stalledMessage);
    // Sends a command other than MoveToFilter: the last filter move is no longer where the wheel is.
    void SendWheelMove(const DeviceCommand& packet, const std::string& text);
    // Finds home for an absolute move; true when a stop came and the move must not be sent.
    bool HomeForAbsoluteMove();

    std::atomic<bool> m_stopRequest{false};
    std::array<SFilterDescriptor, kFilterCount> m_filters;
    std::int32_t m_lastName = 11;
    std::int32_t m_lastDepthRange = 0;
    bool m_lastValid = false;
};
