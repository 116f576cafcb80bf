#include "components/vxmodel/CElementPosition.h"
#include "components/vxmodel/VXModelErrors.h"
#include "components/vxmodel/tests/ElementRecordTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace
{

using Bytes = std::string;

bool SamePlane(const VXPlane& a, const VXPlane& b)
{
    return std::bit_cast<std::array<std::uint32_t, 16>>(a) == std::bit_cast<std::array<std::uint32_t, 16>>(b);
}

Bytes Written(const CElementPosition& position)
{
    CMemoryArchiveStream stream;
    EXPECT_EQ(position.Write(&stream), S_OK);
    return stream.Bytes();
}

TEST(CElementPositionTest, Defaults)
{
    const CElementPosition position;
    EXPECT_TRUE(SamePlane(position.relative, IdentityPlane()));
    EXPECT_EQ(position.dof,
              (std::array<double, 6>{70, 70, 70, std::numbers::pi, std::numbers::pi, std::numbers::pi}));
    EXPECT_FALSE(position.fixed);
    VXPlane original = IdentityPlane();
    original.ow = 0.0f;
    EXPECT_TRUE(SamePlane(position.original, original));
    EXPECT_FALSE(position.IsOriginalRecorded());
}

TEST(CElementPositionTest, TheStreamHoldsTheFieldsAtTheirOffsets)
{
    CElementPosition position;
    position.relative = Translation(1, 2, 3);
    position.dof = {1, 2, 3, 0.1, 0.2, 0.3};
    position.fixed = true;
    position.original = Translation(4, 5, 6);

    const Bytes bytes = Written(position);
    ASSERT_EQ(bytes.size(), 178u);
    EXPECT_EQ(ValueAt<float>(bytes, CElementPosition::kRelativeOffset), 1.0f);
    EXPECT_EQ(ValueAt<float>(bytes, CElementPosition::kRelativeOffset + 4 * 13), 2.0f);
    EXPECT_EQ(ValueAt<double>(bytes, CElementPosition::kDofOffset), 1.0);
    EXPECT_EQ(ValueAt<double>(bytes, CElementPosition::kDofOffset + 8 * 5), 0.3);
    EXPECT_EQ(ValueAt<std::int16_t>(bytes, CElementPosition::kFixedOffset), 1);
    EXPECT_EQ(ValueAt<float>(bytes, CElementPosition::kOriginalOffset + 4 * 12), 4.0f);
    EXPECT_EQ(ValueAt<float>(bytes, CElementPosition::kOriginalOffset + 4 * 15), 1.0f);

    // A longer stream is cut to the record.
    CMemoryArchiveStream longer(Bytes(300, '\xEE'));
    ASSERT_EQ(position.Write(&longer), S_OK);
    EXPECT_EQ(longer.Bytes(), bytes);
}

TEST(CElementPositionTest, ReadingGivesBackWhatWasWrittenBitForBit)
{
    // Values no position should hold are read as stored: the reader does not judge matrices.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CElementPosition position;
    position.relative = Translation(nan, inf, -inf);
    position.relative.xi = 3.0f; // not orthonormal
    position.dof = {std::numeric_limits<double>::quiet_NaN(), 1e300, -1, 0, 0, 0};
    position.original = Translation(7, 8, 9);

    CMemoryArchiveStream stream(Written(position));
    CElementPosition read;
    ASSERT_EQ(read.Read(&stream), S_OK);
    EXPECT_TRUE(SamePlane(read.relative, position.relative));
    EXPECT_TRUE(SamePlane(read.original, position.original));
    using DofBits = std::array<std::uint64_t, 6>;
    EXPECT_EQ(std::bit_cast<DofBits>(read.dof), std::bit_cast<DofBits>(position.dof));
}

TEST(CElementPositionTest, AnyNonZeroFixedValueIsSetAndIsWrittenAsOne)
{
    for (const std::int16_t stored : {std::int16_t{0}, std::int16_t{1}, std::int16_t{5}, std::int16_t{-1}})
    {
        Bytes bytes = Written(CElementPosition());
        std::memcpy(bytes.data() + CElementPosition::kFixedOffset, &stored, 2);
        CMemoryArchiveStream stream(bytes);
        CElementPosition position;
        ASSERT_EQ(position.Read(&stream), S_OK);
        EXPECT_EQ(position.fixed, stored != 0) << stored;
        EXPECT_EQ(ValueAt<std::int16_t>(Written(position), CElementPosition::kFixedOffset),
                  stored != 0 ? 1 : 0);
    }
}

TEST(CElementPositionTest, AStreamWithoutTheOriginalTakesTheRelativePosition)
{
    CElementPosition written;
    written.relative = Translation(1, 2, 3);
    written.original = Translation(9, 9, 9);
    const Bytes full = Written(written);

    // The older layout ends after the fixed flag; a stream cut inside the original is read alike.
    for (std::size_t size : {std::size_t{114}, std::size_t{120}, std::size_t{177}})
    {
        CMemoryArchiveStream stream(full.substr(0, size));
        CElementPosition position;
        ASSERT_EQ(position.Read(&stream), S_OK) << size;
        EXPECT_TRUE(SamePlane(position.original, position.relative)) << size;
        EXPECT_TRUE(position.IsOriginalRecorded());
        EXPECT_EQ(Written(position).size(), 178u);
    }
}

TEST(CElementPositionTest, AShortStreamFailsAndKeepsTheFieldsItHeld)
{
    CElementPosition written;
    written.relative = Translation(1, 2, 3);
    written.dof = {1, 2, 3, 4, 5, 6};
    written.fixed = true;
    const Bytes full = Written(written);

    struct Case
    {
        std::size_t size;
        bool relativeRead;
        bool dofRead;
    };
    for (const Case& c : {Case{0, false, false}, Case{63, false, false}, Case{64, true, false},
                          Case{111, true, false}, Case{112, true, true}, Case{113, true, true}})
    {
        CMemoryArchiveStream stream(full.substr(0, c.size));
        CElementPosition position;
        EXPECT_EQ(position.Read(&stream), vxErrorStreamReadError) << c.size;
        EXPECT_EQ(position.relative.oi, c.relativeRead ? 1.0f : 0.0f) << c.size;
        EXPECT_EQ(position.dof[0], c.dofRead ? 1.0 : 70.0) << c.size;
        EXPECT_FALSE(position.fixed) << c.size;
        EXPECT_FALSE(position.IsOriginalRecorded()) << c.size;
    }
}

TEST(CElementPositionTest, TheOriginalCountsAsRecordedOnlyWithOwNearOne)
{
    CElementPosition position;
    position.relative = Translation(5, 0, 0);
    EXPECT_FALSE(position.RestoreOriginal());
    EXPECT_EQ(position.relative.oi, 5.0f);

    for (const auto& [ow, recorded] : {std::pair{0.0f, false},
                                       {1.0f, true},
                                       {1.0f + FLT_EPSILON, true},
                                       {1.0f - 20 * FLT_EPSILON, false},
                                       {std::nanf(""), false}})
    {
        position.original = Translation(1, 0, 0);
        position.original.ow = ow;
        EXPECT_EQ(position.IsOriginalRecorded(), recorded) << ow;
    }
    position.original = Translation(1, 0, 0);
    EXPECT_TRUE(position.RestoreOriginal());
    EXPECT_EQ(position.relative.oi, 1.0f);

    position.Reset();
    EXPECT_FALSE(position.IsOriginalRecorded());
}

TEST(CElementPositionTest, AFailingWriteIsReturned)
{
    for (std::size_t limit : {0, 64, 112, 114, 177})
    {
        CFullArchiveStream stream(limit);
        EXPECT_EQ(CElementPosition().Write(&stream), E_FAIL) << limit;
    }
}

TEST(CElementPositionTest, ScalePlaneScalesOnlyTheOrigin)
{
    VXPlane plane = Translation(25.4f, -2, 0);
    plane.xj = 0.5f;
    VXPlane out{};
    ScalePlane(plane, out, 1.0f / 25.4f);
    EXPECT_FLOAT_EQ(out.oi, 1.0f);
    EXPECT_FLOAT_EQ(out.oj, -2.0f / 25.4f);
    EXPECT_EQ(out.xj, 0.5f);
    EXPECT_EQ(out.ow, 1.0f);
}

} // namespace
