#include "framework/scan_framework/common/RawImageData.h"

#include "device/ZoranUSB2ScanlineHeader.h"
#include "framework/scan_framework/common/tests/ForeignRawImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
CRefPtr<CRawImageData> NewFrame(std::int32_t key, std::int32_t pixelDataType = 1)
{
    CRefPtr<CRawImageData> frame = new CRawImageData();
    frame->SetFrameFormat(3, 100 + key, key);
    frame->SetPixelDataType(pixelDataType);
    return frame;
}

std::string ErrorText(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (CError* raw)
    {
        std::unique_ptr<CError> error(raw);
        EXPECT_STREQ("CRawImageDataError", error->GetKey());
        return error->GetMessage();
    }
    ADD_FAILURE() << "no error raised";
    return {};
}

TEST(RawImageDataTest, NewFrameIsEmptyWithSampleCodeOne)
{
    const CRefPtr<CRawImageData> frame = new CRawImageData();
    EXPECT_EQ(1, frame->GetRefCount());
    EXPECT_EQ(nullptr, frame->GetBuffer(0));
    EXPECT_FALSE(frame->GetHeader(0));
    EXPECT_EQ(0u, frame->GetSize());
    EXPECT_EQ(1, frame->GetPixelDataType(0));
    EXPECT_EQ(0, frame->GetColorEncoding(0));
    EXPECT_STREQ("", frame->GetSourceFileName(0));
    EXPECT_EQ(0, frame->GetFrameTag());
    EXPECT_EQ(0, frame->GetFrameKey());
    EXPECT_EQ(1u, frame->GetFrameCount());
    EXPECT_FALSE(frame->GetNextFrame());
}

// A frame 0 with two frames chained behind it, each with its own values.
class RawImageChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (std::int32_t i = 0; i < 3; ++i)
        {
            CRefPtr<CRawImageData> frame = NewFrame(10 + i, 1 + i);
            auto buffer = std::make_unique<std::uint8_t[]>(4);
            buffer[0] = static_cast<std::uint8_t>(i);
            frame->SetBuffer(std::move(buffer), 4);
            frame->SetHeader(new CZoranUSB2ScanlineHeader());
            frame->SetSourceFileName(("frame" + std::to_string(i)).c_str());
            m_frames.push_back(frame);
            if (i > 0)
            {
                m_frames[0]->AppendFrame(frame);
            }
        }
    }

    std::vector<CRefPtr<CRawImageData>> m_frames;
};

TEST_F(RawImageChainTest, GettersAnswerForTheFrameAsked)
{
    const CRawImageData& image = *m_frames[0];
    ASSERT_EQ(3u, image.GetFrameCount());
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m_frames[i].Get(), image.GetFrame(i).Get()) << i;
        EXPECT_EQ(i, image.GetBuffer(i)[0]) << i;
        EXPECT_EQ(m_frames[i]->GetHeader(0).Get(), image.GetHeader(i).Get()) << i;
        EXPECT_EQ(static_cast<std::int32_t>(1 + i), image.GetPixelDataType(i)) << i;
        EXPECT_EQ(3, image.GetColorEncoding(i)) << i;
        EXPECT_EQ("frame" + std::to_string(i), image.GetSourceFileName(i)) << i;
    }
    EXPECT_EQ(m_frames[1].Get(), image.GetNextFrame().Get());
    EXPECT_FALSE(m_frames[2]->GetNextFrame());
    // A chained frame counts the frames from itself on.
    EXPECT_EQ(2u, m_frames[1]->GetFrameCount());
    EXPECT_EQ(m_frames[2].Get(), m_frames[1]->GetFrame(1).Get());
}

TEST_F(RawImageChainTest, FramesPastTheEndGiveNothing)
{
    CRawImageData& image = *m_frames[0];
    for (const std::uint32_t i : {3u, 5u, 0xFFFFFFFFu})
    {
        EXPECT_FALSE(image.GetFrame(i)) << i;
        EXPECT_EQ(nullptr, image.GetBuffer(i)) << i;
        EXPECT_EQ(nullptr, std::as_const(image).GetBuffer(i)) << i;
        EXPECT_FALSE(image.GetHeader(i)) << i;
        EXPECT_EQ(0xFFFF, image.GetPixelDataType(i)) << i;
        EXPECT_EQ(0xFFFF, image.GetColorEncoding(i)) << i;
        EXPECT_EQ(nullptr, image.GetSourceFileName(i)) << i;
    }
}

TEST_F(RawImageChainTest, FindFrameTakesTheFirstMatchInChainOrder)
{
    const CRawImageData& image = *m_frames[0];
    EXPECT_EQ(m_frames[0].Get(), image.FindFrame(10).Get());
    EXPECT_EQ(m_frames[2].Get(), image.FindFrame(12).Get());
    EXPECT_FALSE(image.FindFrame(99));

    m_frames[2]->SetFrameKey(11);
    EXPECT_EQ(m_frames[1].Get(), image.FindFrame(11).Get());
    // Each hand-out is a reference of its own.
    const std::int32_t before = m_frames[1]->GetRefCount();
    {
        const CRefPtr<IRawImageData> found = image.FindFrame(11);
        EXPECT_EQ(before + 1, m_frames[1]->GetRefCount());
    }
    EXPECT_EQ(before, m_frames[1]->GetRefCount());
}

TEST_F(RawImageChainTest, AppendingBringsTheAppendedChainAlong)
{
    const CRefPtr<CRawImageData> other = NewFrame(20);
    other->AppendFrame(NewFrame(21));
    m_frames[0]->AppendFrame(other);
    EXPECT_EQ(5u, m_frames[0]->GetFrameCount());
    EXPECT_EQ(21, m_frames[0]->GetFrame(4)->GetFrameKey());
}

TEST_F(RawImageChainTest, AppendingThatWouldLoopOrCannotChainIsRefused)
{
    const std::vector<std::pair<const char*, CRefPtr<IRawImageData>>> cases = {
        {"NULL frame passed to CRawImageData::AppendFrame", nullptr},
        {"Frame passed to CRawImageData::AppendFrame is already in the chain", m_frames[0]},
        {"Frame passed to CRawImageData::AppendFrame is already in the chain", m_frames[2]},
    };
    for (const auto& [message, frame] : cases)
    {
        EXPECT_EQ(message, ErrorText([&] { m_frames[0]->AppendFrame(frame); }));
        EXPECT_EQ(3u, m_frames[0]->GetFrameCount());
    }
    // Appending frame 0 behind its own last frame is the same loop, seen from the other end.
    EXPECT_EQ("Frame passed to CRawImageData::AppendFrame is already in the chain",
              ErrorText([&] { m_frames[2]->AppendFrame(m_frames[0]); }));
    EXPECT_EQ(3u, m_frames[0]->GetFrameCount());
}

TEST_F(RawImageChainTest, OnlyRawImageDataFramesCanBeChained)
{
    const CRefPtr<IRawImageData> foreign = new CForeignRawImage();
    EXPECT_EQ("Only a CRawImageData can be chained in CRawImageData::AppendFrame",
              ErrorText([&] { m_frames[0]->AppendFrame(foreign); }));
    EXPECT_EQ(3u, m_frames[0]->GetFrameCount());
    EXPECT_EQ(1, foreign->GetRefCount());
}

TEST(RawImageDataTest, LongChainIsReleasedWithoutRecursion)
{
    constexpr std::uint32_t kFrames = 300000;
    CRefPtr<CRawImageData> image = new CRawImageData();
    CRawImageData* last = image.Get();
    for (std::uint32_t i = 1; i < kFrames; ++i)
    {
        CRefPtr<CRawImageData> frame = new CRawImageData();
        last->AppendFrame(frame);
        last = frame.Get();
    }
    EXPECT_EQ(kFrames, image->GetFrameCount());
    image = nullptr;
}

TEST(RawImageDataTest, SetBufferTakesTheBufferAndItsSize)
{
    const CRefPtr<CRawImageData> frame = new CRawImageData();
    // A size may come before the buffer, as a file gives it.
    frame->SetSize(64);
    EXPECT_EQ(64u, frame->GetSize());

    auto buffer = std::make_unique<std::uint8_t[]>(16);
    std::uint8_t* raw = buffer.get();
    frame->SetBuffer(std::move(buffer), 16);
    EXPECT_EQ(raw, frame->GetBuffer(0));
    EXPECT_EQ(16u, frame->GetSize());
    frame->SetSize(8);
    EXPECT_EQ(8u, frame->GetSize());

    EXPECT_EQ("Size 17 passed to CRawImageData::SetSize exceeds the 16 bytes of the buffer",
              ErrorText([&] { frame->SetSize(17); }));
    EXPECT_EQ("NULL buffer of 5 bytes passed to CRawImageData::SetBuffer",
              ErrorText([&] { frame->SetBuffer(nullptr, 5); }));
    EXPECT_EQ(raw, frame->GetBuffer(0));
    EXPECT_EQ(8u, frame->GetSize());

    frame->SetBuffer(nullptr, 0);
    EXPECT_EQ(nullptr, frame->GetBuffer(0));
    EXPECT_EQ(0u, frame->GetSize());
}

TEST(RawImageDataTest, SourceFileNameKeepsAtMost511Characters)
{
    const CRefPtr<CRawImageData> frame = new CRawImageData();
    frame->SetSourceFileName(std::string(600, 'x').c_str());
    EXPECT_EQ(std::string(511, 'x'), frame->GetSourceFileName(0));
    frame->SetSourceFileName(nullptr);
    EXPECT_STREQ("", frame->GetSourceFileName(0));
}

// ---------------------------------------------------------------------------------------------
// Lent buffers.

class CTestLender : public CRefCounted, public IBufferLender
{
public:
    void Free(std::uint32_t cookie) override
    {
        m_returned.push_back(cookie);
        if (m_failing)
        {
            throw NewError<CError>(nullptr, "test", 0, "lender refused");
        }
    }

    std::vector<std::uint32_t> m_returned;
    bool m_failing = false;
};

class RawImageLenderTest : public ::testing::Test
{
protected:
    CRefPtr<CRawImageData> Borrow(std::uint32_t cookie)
    {
        return new CRawImageData(m_slots[cookie], new CZoranUSB2ScanlineHeader(), 32, 2, 1, m_lender, cookie);
    }

    CRefPtr<CTestLender> m_lender = new CTestLender();
    std::uint8_t m_slots[4][32] = {};
};

TEST_F(RawImageLenderTest, FrameGivesItsBufferBackOnceWhenItGoes)
{
    CRefPtr<CRawImageData> frame = Borrow(2);
    EXPECT_EQ(m_slots[2], frame->GetBuffer(0));
    EXPECT_EQ(32u, frame->GetSize());
    EXPECT_EQ(2, frame->GetPixelDataType(0));
    EXPECT_EQ(1, frame->GetColorEncoding(0));
    EXPECT_TRUE(frame->GetHeader(0));
    EXPECT_EQ(2, m_lender->GetRefCount());
    CRefPtr<CRawImageData> second = frame;
    frame = nullptr;
    EXPECT_TRUE(m_lender->m_returned.empty()) << "given back while still referenced";
    second = nullptr;
    EXPECT_EQ(std::vector<std::uint32_t>{2}, m_lender->m_returned);
    EXPECT_EQ(1, m_lender->GetRefCount());
}

TEST_F(RawImageLenderTest, ReplacingALentBufferGivesItBackAtOnceAndOnlyThen)
{
    CRefPtr<CRawImageData> frame = Borrow(1);
    frame->SetBuffer(std::make_unique<std::uint8_t[]>(8), 8);
    EXPECT_EQ(std::vector<std::uint32_t>{1}, m_lender->m_returned);
    EXPECT_EQ(1, m_lender->GetRefCount());
    frame = nullptr;
    EXPECT_EQ(std::vector<std::uint32_t>{1}, m_lender->m_returned);
}

TEST_F(RawImageLenderTest, EveryFrameOfAChainGivesItsBufferBack)
{
    CRefPtr<CRawImageData> image = Borrow(0);
    image->AppendFrame(Borrow(1));
    image->AppendFrame(Borrow(3));
    image = nullptr;
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 3}), m_lender->m_returned);
}

TEST_F(RawImageLenderTest, SizeOfALentBufferCannotGrow)
{
    const CRefPtr<CRawImageData> frame = Borrow(0);
    EXPECT_EQ("Size 33 passed to CRawImageData::SetSize exceeds the 32 bytes of the buffer",
              ErrorText([&] { frame->SetSize(33); }));
}

TEST_F(RawImageLenderTest, LenderThatFailsDoesNotStopTheRelease)
{
    m_lender->m_failing = true;
    CRefPtr<CRawImageData> frame = Borrow(0);
    EXPECT_NO_THROW(frame = nullptr);
    EXPECT_EQ(std::vector<std::uint32_t>{0}, m_lender->m_returned);
    EXPECT_EQ(1, m_lender->GetRefCount());
}

TEST_F(RawImageLenderTest, BufferWithoutLenderOrLenderWithoutBufferIsNotKept)
{
    // Nothing could give the buffer back, and the frame must never free memory it does not own.
    CRefPtr<CRawImageData> unowned = new CRawImageData(m_slots[0], nullptr, 32, 1, 0, nullptr, 0);
    EXPECT_EQ(nullptr, unowned->GetBuffer(0));
    EXPECT_EQ(0u, unowned->GetSize());
    unowned = nullptr;

    CRefPtr<CRawImageData> empty = new CRawImageData(nullptr, nullptr, 32, 1, 0, m_lender, 3);
    EXPECT_EQ(1, m_lender->GetRefCount());
    empty = nullptr;
    EXPECT_TRUE(m_lender->m_returned.empty());
}
} // namespace
