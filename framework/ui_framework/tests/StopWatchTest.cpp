#include "framework/ui_framework/StopWatch.h"

#include <gtest/gtest.h>

#include <thread>

TEST(StopWatchTest, MeasuresTheTimeSinceStart)
{
    CStopWatch watch;
    EXPECT_GT(watch.GetFrequency(), 0);
    watch.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double elapsed = watch.GetElapsedSeconds();
    EXPECT_GE(elapsed, 0.019);
    EXPECT_LT(elapsed, 5.0);
    watch.Start();
    EXPECT_LT(watch.GetElapsedSeconds(), elapsed);
}
