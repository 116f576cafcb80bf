#include "device/controllers/MotionSupport.h"

#include "device/TestReport.h"
#include "device/parts/IScannerMotor.h"
#include "shared/system/Error.h"

#include <cmath>
#include <limits>

std::uint32_t MotionSupport::PartTimeout(std::int32_t timeoutMs)
{
    return timeoutMs < 0 ? IScannerMotor::kWaitForever : static_cast<std::uint32_t>(timeoutMs);
}

std::int32_t MotionSupport::Truncated(double value, const char* file, int line)
{
    const double whole = std::trunc(value);
    if (!(whole >= std::numeric_limits<std::int32_t>::min() &&
          whole <= std::numeric_limits<std::int32_t>::max()))
    {
        throw NewError(nullptr, file, line, "The distance %g is out of range for the drive.", value);
    }
    return static_cast<std::int32_t>(whole);
}

double MotionSupport::PerTurn(double value, std::int32_t countsPerTurn, const char* file, int line)
{
    if (countsPerTurn <= 0)
    {
        throw NewError(nullptr, file, line, "The drive reports %d counts a turn.", countsPerTurn);
    }
    return value / countsPerTurn;
}

void MotionSupport::CheckWaitResult(std::int32_t result, bool stallDetection, const SWaitTexts& texts,
                                    const char* file, int line)
{
    const char* text = nullptr;
    switch (result)
    {
    case IScannerMotor::kWaitDone:
        return;
    case IScannerMotor::kWaitTimedOut:
        text = texts.timedOut;
        break;
    case IScannerMotor::kWaitStalled:
        if (!stallDetection)
        {
            return;
        }
        text = texts.stalled;
        break;
    case kWaitHomeNotFound:
        text = texts.homeNotFound;
        break;
    case IScannerMotor::kWaitAborted:
        text = texts.aborted;
        break;
    default:
        text = texts.other;
        break;
    }
    throw NewError(nullptr, file, line, "%s", text);
}

void MotionSupport::RunSweepTest(const SSweepTest& test, TestReport& report)
{
    constexpr std::int32_t kMoves = 20;
    constexpr std::int32_t kStride = 20000;
    constexpr std::int32_t kSpeed = 45000;
    for (std::int32_t i = 0; i < kMoves; ++i)
    {
        test.move(i * kStride, kSpeed);
        if (!test.arrived())
        {
            report.SetPassed(false);
            report.SetResult(test.failed);
            report.SetValue(0.0f);
            return;
        }
    }
    report.SetPassed(true);
    report.SetResult(test.passed);
    report.SetValue(1.0f);
}
