#include "framework/ui_framework/StopWatch.h"

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;
}

CStopWatch::CStopWatch()
    : m_frequency(Clock::period::den / Clock::period::num), m_frequencyAsDouble(static_cast<double>(m_frequency)),
      m_start(Now())
{
}

void CStopWatch::Start()
{
    m_start = Now();
}

double CStopWatch::GetElapsedSeconds() const
{
    return static_cast<double>(Now() - m_start) / m_frequencyAsDouble;
}

std::int64_t CStopWatch::Now()
{
    return Clock::now().time_since_epoch().count();
}
