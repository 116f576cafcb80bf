#pragma once

#include "compat/Export.h"

#include <cstdint>
#include <functional>

class TestReport;

// What the controllers of the scanner's motors share: the wait's time-out, the conversion to whole
// steps and the errors of a wait that did not end the motion normally.
namespace MotionSupport
{
// The words a controller gives the results of its motor's wait.
struct SWaitTexts
{
    const char* timedOut;
    const char* stalled;
    const char* homeNotFound;
    const char* aborted;
    const char* other;
};

// The motor's wait result for a home search that found nothing.
constexpr std::int32_t kWaitHomeNotFound = 3;

// A controller's time-out (-1 for none) as the motor takes it: none means the motor's own limit.
ORVELLE_API std::uint32_t PartTimeout(std::int32_t timeoutMs);

// A count truncated toward zero; one that does not fit 32 bits is refused.
ORVELLE_API std::int32_t Truncated(double value, const char* file, int line);

// A quantity per turn of the drive (value / counts a turn); a drive that reports no counts a turn is
// refused rather than answered with an infinite or undefined angle.
ORVELLE_API double PerTurn(double value, std::int32_t countsPerTurn, const char* file, int line);

// Throws the text of a wait result other than a normal end; a stall counts only while stall
// detection is on.
ORVELLE_API void CheckWaitResult(std::int32_t result, bool stallDetection, const SWaitTexts& texts,
                                 const char* file, int line);

// The extended test of the turntable and the colour wheel: twenty absolute moves of 20000 steps
// each at 45000 steps a second, each waited for; a move that does not end normally fails the test.
struct SSweepTest
{
    std::function<void(std::int32_t steps, std::int32_t speed)> move;
    // True when the move ended normally.
    std::function<bool()> arrived;
    const char* passed;
    const char* failed;
};
ORVELLE_API void RunSweepTest(const SSweepTest& test, TestReport& report);
} // namespace MotionSupport
