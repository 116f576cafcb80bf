#include "compat/com/ComTypes.h"
#include "components/vxmodel/CLumpArrayEx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace
{
// The error an action throws, owned; null when it throws none.
template <class Action> std::unique_ptr<CError> ErrorOf(Action action)
{
    try
    {
        action();
    }
    catch (CError* error)
    {
        return std::unique_ptr<CError>(error);
    }
    return nullptr;
}

TEST(CLumpArrayTest, PowerOfTwoSizesGiveShiftAndMask)
{
    struct Case
    {
        std::uint32_t lumpSize, shift, mask;
    };
    for (const Case& c : {Case{65536, 16, 65535}, Case{8192, 13, 8191}, Case{2, 1, 1}, Case{1, 0, 0},
                          Case{0x80000000u, 31, 0x7FFFFFFFu}})
    {
        CLumpArrayEx<LONG> lumps(c.lumpSize);
        EXPECT_EQ(c.lumpSize, lumps.GetLumpSize());
        EXPECT_EQ(c.shift, lumps.GetShift()) << c.lumpSize;
        EXPECT_EQ(c.mask, lumps.GetMask()) << c.lumpSize;
        EXPECT_EQ(0u, lumps.GetSize());
        EXPECT_EQ(0u, lumps.GetLumpCount());
    }
}

TEST(CLumpArrayTest, OtherSizesAreRefusedWithTheNextPowerOfTwo)
{
    struct Case
    {
        std::uint32_t lumpSize;
        const char* message;
    };
    for (const Case& c :
         {Case{100, "Out of synch lump size: 100, 128"}, Case{3, "Out of synch lump size: 3, 4"},
          Case{0, "Out of synch lump size: 0, 1"}, Case{65535, "Out of synch lump size: 65535, 65536"}})
    {
        auto error = ErrorOf([&] { CLumpArrayEx<LONG> lumps(c.lumpSize); });
        ASSERT_NE(nullptr, error) << c.lumpSize;
        EXPECT_STREQ(c.message, error->GetMessage());
        EXPECT_EQ(30, error->GetLine());
        EXPECT_STREQ("CLumpArrayEx", error->GetFile());
    }
}

TEST(CLumpArrayTest, SetSizeHoldsWholeLumpsAndShrinkingKeepsTheTable)
{
    CLumpArrayEx<LONG> lumps(8192);
    struct Step
    {
        std::uint32_t size, lumpCount, tableSize;
    };
    for (const Step& s :
         {Step{8193, 2, 2}, Step{8192, 1, 2}, Step{1, 1, 2}, Step{16385, 3, 3}, Step{0, 0, 0}})
    {
        lumps.SetSize(s.size);
        EXPECT_EQ(s.size, lumps.GetSize());
        EXPECT_EQ(s.lumpCount, lumps.GetLumpCount()) << s.size;
        EXPECT_EQ(s.tableSize, lumps.GetTableSize()) << s.size;
    }
}

TEST(CLumpArrayTest, ElementsNeverMoveWhileTheArrayGrows)
{
    CLumpArrayEx<LONG> lumps(4);
    lumps.SetSize(3);
    lumps[2] = 7;
    const LONG* third = &lumps[2];
    lumps.SetSize(1000);
    lumps.SetAtGrow(5000, 9);
    EXPECT_EQ(third, &lumps[2]);
    EXPECT_EQ(7, lumps[2]);
    EXPECT_EQ(9, lumps[5000]);
    // A slot freed by shrinking gets a fresh lump when the array grows again.
    lumps.SetSize(2);
    lumps.SetSize(9);
    lumps[8] = 3;
    EXPECT_EQ(3, lumps[8]);
}

TEST(CLumpArrayTest, SetAtGrowPastTheEndAddsTheLumpsUpToTheIndex)
{
    CLumpArrayEx<LONG> lumps(65536);
    lumps.SetAtGrow(0, 11);
    lumps.SetAtGrow(70000, 42);
    EXPECT_EQ(70001u, lumps.GetSize());
    EXPECT_EQ(2u, lumps.GetLumpCount());
    EXPECT_EQ(42, lumps[70000]);
    lumps.SetAtGrow(10, 5);
    EXPECT_EQ(70001u, lumps.GetSize());

    lumps.SetSize(1);
    EXPECT_EQ(1u, lumps.GetLumpCount());
    EXPECT_EQ(11, lumps[0]);
}

TEST(CLumpArrayTest, TheLastIndexIsRefusedRatherThanWrappingTheCount)
{
    CLumpArrayEx<LONG> lumps(1);
    EXPECT_NE(nullptr, ErrorOf([&] { lumps.SetAtGrow(UINT32_MAX, 1); }));
    EXPECT_EQ(0u, lumps.GetSize());
}

TEST(CLumpArrayTest, InitFillsEveryByteOfEveryLump)
{
    CLumpArrayEx<LONG> lumps(8);
    lumps.Init(10, 0xFF);
    ASSERT_EQ(10u, lumps.GetSize());
    ASSERT_EQ(2u, lumps.GetLumpCount());
    for (std::uint32_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(-1, lumps[i]) << i;
    }
}

TEST(CLumpArrayTest, CopiesAreIndependentWhateverTheLumpSizes)
{
    CLumpArrayEx<LONG> source(4);
    for (std::uint32_t i = 0; i < 11; ++i)
    {
        source.SetAtGrow(i, static_cast<LONG>(i * 3));
    }
    for (std::uint32_t lumpSize : {4u, 1u, 64u})
    {
        CLumpArrayEx<LONG> copy(lumpSize);
        copy.SetAtGrow(40, 1);
        copy.Copy(source);
        ASSERT_EQ(11u, copy.GetSize()) << lumpSize;
        source[0] = 99;
        for (std::uint32_t i = 0; i < 11; ++i)
        {
            EXPECT_EQ(static_cast<LONG>(i * 3), copy[i]) << lumpSize << " " << i;
        }
        source[0] = 0;
    }

    const CLumpArrayEx<LONG> constructed(source);
    EXPECT_EQ(4u, constructed.GetLumpSize());
    EXPECT_EQ(30, constructed[10]);

    CLumpArrayEx<LONG> emptied(4);
    emptied.SetSize(5);
    emptied.Copy(CLumpArrayEx<LONG>(4));
    EXPECT_EQ(0u, emptied.GetSize());
    EXPECT_EQ(0u, emptied.GetLumpCount());
}

TEST(CLumpArrayTest, InitAndCopyThatCannotAllocateThrowTheFrameworkErrorAndKeepTheArray)
{
    // One lump of the large array is a terabyte, which no allocation gives.
    struct SHuge
    {
        unsigned char bytes[1 << 20];
    };
    CLumpArrayEx<SHuge> small(1);
    small.SetSize(1);
    struct Case
    {
        const char* message;
        std::int32_t line;
        std::function<void(CLumpArrayEx<SHuge>&)> action;
    };
    const Case cases[] = {
        {"Error initializing lump array to 3 elems (...)", 75, [](auto& lumps) { lumps.Init(3, 0); }},
        {"Error copying lump array (...)", 119, [&](auto& lumps) { lumps.Copy(small); }},
    };
    for (const Case& c : cases)
    {
        CLumpArrayEx<SHuge> lumps(1 << 20);
        auto error = ErrorOf([&] { c.action(lumps); });
        ASSERT_NE(nullptr, error) << c.message;
        EXPECT_STREQ(c.message, error->GetMessage());
        EXPECT_EQ(c.line, error->GetLine());
        EXPECT_STREQ("CLumpArrayEx", error->GetFile());
        EXPECT_EQ(0u, lumps.GetSize());
        EXPECT_EQ(0u, lumps.GetLumpCount());
    }
}
} // namespace
