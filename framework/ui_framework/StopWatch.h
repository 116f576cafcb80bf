#pragma once

#include <cstdint>

// Times a stretch of work with the high-resolution clock.
class CStopWatch
{
public:
    CStopWatch();
    virtual ~CStopWatch() = default;

    void Start();
    // Seconds since Start (since construction when never started).
    double GetElapsedSeconds() const;

    std::int64_t GetFrequency() const { return m_frequency; }

private:
    static std::int64_t Now();

    std::int64_t m_frequency;
    double m_frequencyAsDouble;
    std::int64_t m_start;
};
