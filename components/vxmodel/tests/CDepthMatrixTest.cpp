// A scan's depth grid in its "RawDepth" or "Depth" stream: the stored layout, and stored lengths
// and images that a damaged file makes up.

#include "components/vxmodel/CDepthMatrix.h"
#include "components/vxmodel/CMatrixImage.h"
#include "components/vxmodel/tests/RecordArchiveTest.h"

#include <functional>

namespace
{
using namespace archivetest;

class CDepthMatrixTest : public CRecordArchiveTest
{
protected:
    // The stream of a 3 x 2 grid with border 1 and a few depths.
    Bytes SampleStream()
    {
        CDepthMatrix depth;
        EXPECT_TRUE(depth.m_matrix.Resize(3, 2, 1));
        depth.m_matrix.SetAt(0, 0, 0, 1.25f);
        depth.m_matrix.SetAt(2, 1, 0, -3.5f);
        CComPtr<IArchiveStream> stream = NewStream(u"Depth");
        EXPECT_EQ(S_OK, depth.Write(stream));
        return StreamBytes(*stream);
    }
};

TEST_F(CDepthMatrixTest, TheStreamHoldsTheImageLengthAndTheImage)
{
    CDepthMatrix empty;
    CComPtr<IArchiveStream> stream = NewStream(u"Depth", Bytes(200, 0xEE));
    ASSERT_EQ(S_OK, empty.Write(stream));
    const Bytes bytes = StreamBytes(*stream);
    ASSERT_EQ(69u, bytes.size());
    EXPECT_EQ((Bytes{65, 0, 0, 0}), Bytes(bytes.begin(), bytes.begin() + 4));
    EXPECT_EQ(1, bytes[4 + 60]);

    const Bytes sample = SampleStream();
    EXPECT_EQ(4u + 65u + 4u * 20u, sample.size());
    EXPECT_EQ(145, sample[0]);
}

TEST_F(CDepthMatrixTest, WhatIsWrittenReadsBack)
{
    CComPtr<IArchiveStream> stream = NewStream(u"Depth", SampleStream());
    CDepthMatrix depth;
    ASSERT_EQ(S_OK, depth.Read(stream));
    EXPECT_EQ(3, depth.m_matrix.GetWidth());
    EXPECT_EQ(2, depth.m_matrix.GetHeight());
    EXPECT_EQ(1, depth.m_matrix.GetBorder());
    EXPECT_EQ(1.25f, depth.m_matrix.GetAt(0, 0, 0));
    EXPECT_EQ(-3.5f, depth.m_matrix.GetAt(2, 1, 0));
    EXPECT_EQ(2, depth.m_matrix.CountNonNull());
}

TEST_F(CDepthMatrixTest, DamagedStreamsAreRefusedWithoutAllocatingPastThem)
{
    const Bytes good = SampleStream();
    auto withLength = [&](std::int32_t length)
    {
        Bytes bytes = good;
        for (int i = 0; i < 4; ++i)
        {
            bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(length) >> (8 * i));
        }
        return bytes;
    };
    Bytes badImage = good;
    badImage[4 + CMatrixImage::kWidthOffset] = 200;
    ExpectDamagedStreams(u"Depth",
                         {
                             {"no length", {}, vxErrorStreamReadError},
                             {"part of a length", {65, 0}, vxErrorStreamReadError},
                             {"zero length", withLength(0), E_FAIL},
                             {"negative length", withLength(-70), E_FAIL},
                             {"length past the end", withLength(0x7FFFFFFF), vxErrorStreamReadError},
                             {"length one past the end",
                              withLength(static_cast<std::int32_t>(good.size() - 3)), vxErrorStreamReadError},
                             {"length short of the image", withLength(64), E_FAIL},
                             {"image that disagrees with itself", badImage, E_FAIL},
                         },
                         [](IArchiveStream* stream, HRESULT expected)
                         {
                             CDepthMatrix depth;
                             return depth.Read(stream) == expected && depth.m_matrix.IsEmpty();
                         });
}
} // namespace
