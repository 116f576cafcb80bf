#include "device/ImageDataListener.h"
#include "framework/scan_framework/common/RawImageData.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

namespace
{
std::vector<CRefPtr<IRawImageData>> Frames(std::size_t count)
{
    std::vector<CRefPtr<IRawImageData>> frames;
    for (std::size_t i = 0; i < count; ++i)
    {
        frames.emplace_back(new CRawImageData());
    }
    return frames;
}

TEST(ImageDataListenerTest, TheImageLimitGrowsWithFreeMemory)
{
    constexpr std::uint64_t kMB = 1u << 20;
    const std::vector<std::pair<std::uint64_t, std::uint32_t>> cases = {
        {0, 10},           // m = 1
        {510 * kMB, 95},   // m = 511: 10 + 255 / 3
        {511 * kMB, 123},  // m = 512: 10 + 341 / 3
        {600 * kMB, 143},  // m = 601: 10 + 400 / 3
        {1023 * kMB, 283}, // m = 1024: 10 + 819 / 3
    };
    for (const auto& [free, limit] : cases)
    {
        EXPECT_EQ(limit, CImageDataListener::ImageLimitFor(free)) << free / kMB;
    }
}

TEST(ImageDataListenerTest, AFullListDropsTheOldestFrame)
{
    CScopedTestRegistry registry;
    CRefPtr<CImageDataListener> listener = new CImageDataListener();
    listener->SetMaxImages(3);
    const std::vector<CRefPtr<IRawImageData>> frames = Frames(5);
    for (const CRefPtr<IRawImageData>& frame : frames)
    {
        EXPECT_FLOAT_EQ(0.0f, listener->GiveImage(frame));
    }
    EXPECT_EQ(4u, listener->GetImageCount());
    EXPECT_EQ(1u, listener->GetDroppedCount());
    EXPECT_EQ(5u, listener->GetGivenCount());
    EXPECT_EQ(frames[1].Get(), listener->GetImage(0).Get());

    listener->SetProducerActive(false);
    EXPECT_TRUE(listener->IsProducerActive());
    listener->EmptyList();
    EXPECT_FALSE(listener->IsProducerActive());
    EXPECT_EQ(0u, listener->GetImageCount());
    EXPECT_EQ(0u, listener->GetDroppedCount());
    EXPECT_EQ(0u, listener->GetGivenCount());
    // Frames handed out before stay the consumer's.
    EXPECT_EQ(1, frames[0]->GetRefCount());
}

TEST(ImageDataListenerTest, TheFillRatioCountsAgainstTheLimit)
{
    CScopedTestRegistry registry;
    CRefPtr<CImageDataListener> listener = new CImageDataListener();
    listener->SetMaxImages(100);
    float ratio = 0.0f;
    for (const CRefPtr<IRawImageData>& frame : Frames(50))
    {
        ratio = listener->GiveImage(frame);
    }
    EXPECT_FLOAT_EQ(0.5f, ratio);
    listener->SetPollPeriod(5);
    EXPECT_EQ(15u, listener->GetPollPeriod());
    listener->SetPollPeriod(40);
    EXPECT_EQ(40u, listener->GetPollPeriod());
}

TEST(ImageDataListenerTest, AConsumerWaitsForAFrameOrTheTimeOut)
{
    CScopedTestRegistry registry;
    CRefPtr<CImageDataListener> listener = new CImageDataListener();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(listener->GetImage(100));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(90));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));

    // A frame given on another thread wakes the waiting consumer.
    const CRefPtr<IRawImageData> frame = Frames(1)[0];
    auto consumer = std::async(std::launch::async, [&] { return listener->GetImage(5000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    listener->GiveImage(frame);
    ASSERT_EQ(std::future_status::ready, consumer.wait_for(std::chrono::seconds(2)));
    EXPECT_EQ(frame.Get(), consumer.get().Get());
}

TEST(ImageDataListenerTest, TheObserverSeesEveryFrame)
{
    CScopedTestRegistry registry;
    CRefPtr<CImageDataListener> observer = new CImageDataListener();
    CRefPtr<CImageDataListener> listener = new CImageDataListener(CRefPtr<IImageDataListener>(observer));
    for (const CRefPtr<IRawImageData>& frame : Frames(3))
    {
        listener->GiveImage(frame);
    }
    EXPECT_EQ(3u, observer->GetGivenCount());
}
} // namespace
