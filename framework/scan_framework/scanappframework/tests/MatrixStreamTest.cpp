#include "framework/scan_framework/scanappframework/Matrix.h"
#include "framework/scan_framework/scanappframework/tests/MatrixTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using CGrid = CMatrix<double, 3, 0>;
using Bytes = std::vector<unsigned char>;
// Only the scan engine's grid puts its texture frame in front of the grid.
template <class G> constexpr bool kHasFrame = std::is_same_v<G, CGrid>;

template <class G> Bytes Written(const G& grid)
{
    std::ostringstream out;
    grid.Write(out);
    const std::string text = out.str();
    return Bytes(text.begin(), text.end());
}

// Reads the bytes into the grid; the IMatrixError's message, or "" when the stream was taken.
template <class G> std::string ReadInto(G& grid, const Bytes& bytes)
{
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    return ErrorOf([&] { grid.Read(in); });
}

void PutInt32(Bytes& bytes, std::size_t offset, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[offset + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
}

// A 3 × 2 grid with a ring of 1, some empty cells, a region and, for the scan engine's grid, a
// texture frame: every field of the stream holds something of its own.
template <class G> G SampleGrid()
{
    using T = typename G::value_type;
    G grid(3, 2, 1, true, static_cast<T>(1));
    std::int64_t n = 2;
    for (int y = -1; y <= 2; ++y)
    {
        for (int x = -1; x <= 3; ++x)
        {
            for (int c = 0; c < G::kChannels; ++c)
            {
                grid.Set(x, y, c, static_cast<T>(n++ % 7 == 0 ? 1 : (std::is_same_v<T, bool> ? 0 : n)));
            }
        }
    }
    grid.SetROI(1, 2, 0, 1);
    if constexpr (kHasFrame<G>)
    {
        grid.SetFrame(5, 0, 7, 0, 2);
    }
    return grid;
}

template <class G> class MatrixStreamRoundTripTest : public ::testing::Test
{
};
using Instances =
    ::testing::Types<CMatrix<double, 3, 0>, CMatrix<int, 1, 0>, CMatrix<int, 2, 0>, CMatrix<long, 1, 0>,
                     CMatrix<float, 1, 0>, CMatrix<bool, 1, 0>, meta::dsl::matrix<unsigned char, 3>>;
TYPED_TEST_SUITE(MatrixStreamRoundTripTest, Instances);

TYPED_TEST(MatrixStreamRoundTripTest, WriteThenReadRestoresEveryFieldAndTheSameBytes)
{
    using G = TypeParam;
    const G original = SampleGrid<G>();
    const Bytes bytes = Written(original);

    G read;
    ASSERT_EQ("", ReadInto(read, bytes));
    EXPECT_EQ(original.GetWidth(), read.GetWidth());
    EXPECT_EQ(original.GetHeight(), read.GetHeight());
    EXPECT_EQ(original.GetBorder(), read.GetBorder());
    EXPECT_EQ(original.UsesNull(), read.UsesNull());
    EXPECT_EQ(original.GetNullValue(), read.GetNullValue());
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    read.GetROI(x0, x1, y0, y1);
    EXPECT_EQ(1, x0);
    EXPECT_EQ(2, x1);
    EXPECT_EQ(0, y0);
    EXPECT_EQ(1, y1);
    ASSERT_EQ(original.GetElementCount(), read.GetElementCount());
    for (int i = 0; i < original.GetElementCount(); ++i)
    {
        EXPECT_EQ(original.GetData()[i], read.GetData()[i]) << i;
    }
    if constexpr (kHasFrame<G>)
    {
        EXPECT_EQ(5, read.GetFrameU());
        EXPECT_EQ(2 * 3 + 5, read.GetFrameUEnd());
        EXPECT_EQ(7, read.GetFrameV());
        EXPECT_EQ(2 * 2 + 7, read.GetFrameVEnd());
        EXPECT_EQ(2, read.GetFrameScale());
    }
    EXPECT_EQ(bytes, Written(read));

    const std::size_t header = (kHasFrame<G> ? 12 : 0) + 1 + 10 * 4;
    EXPECT_EQ(header + (1 + static_cast<std::size_t>(original.GetElementCount())) *
                           MatrixStreamFormat::kElementBytes<typename G::value_type>,
              bytes.size());
}

TEST(MatrixStreamTest, FieldsAreLittleEndianInTheirOrder)
{
    CMatrix<int, 1, 0> grid(1, 1, 0, true, INT_MAX);
    grid.Set(0, 0, 0, 0x01020304);
    const Bytes expected = {0x01,                                                       // null flag
                            0xFF, 0xFF, 0xFF, 0x7F,                                     // null value
                            1,    0,    0,    0,                                        // width
                            1,    0,    0,    0,                                        // height
                            0,    0,    0,    0,                                        // border
                            4,    0,    0,    0,                                        // bytes per row
                            1,    0,    0,    0,                                        // elements per row
                            1,    0,    0,    0,                                        // element count
                            0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // region
                            0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(expected, Written(grid));

    CGrid prefixed(1, 1, 0, false, 0.0);
    prefixed.SetFrame(-2, 0, 3, 0, 4);
    const Bytes bytes = Written(prefixed);
    ASSERT_GE(bytes.size(), 13u);
    EXPECT_EQ((Bytes{0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 4, 0, 0, 0, 0}),
              Bytes(bytes.begin(), bytes.begin() + 13));

    CMatrix<long, 1, 0> wide(1, 1, 0, false, 0);
    wide.Set(0, 0, 0, 1L << 40);
    std::ostringstream out;
    EXPECT_EQ("Cell 0 of the matrix does not fit the stream.", ErrorOf([&] { wide.Write(out); }))
        << "a long that does not fit the stream's 32 bits";
}

TEST(MatrixStreamTest, EmptyGridTravels)
{
    const CGrid empty;
    CGrid read = SampleGrid<CGrid>();
    ASSERT_EQ("", ReadInto(read, Written(empty)));
    EXPECT_TRUE(read.IsEmpty());
    EXPECT_EQ(Written(empty), Written(read));
}

// Offsets of the fields in the scan engine's stream of SampleGrid.
constexpr std::size_t kFrameU = 0, kFrameScale = 8, kNullFlag = 12, kWidth = 21, kHeight = 25, kBorder = 29,
                      kPitchBytes = 33, kPitchElements = 37, kCount = 41, kRoiX0 = 45, kRoiX1 = 49;

// A header that holds together but claims 10000 × 10000 cells: 2.4 GB the stream does not have.
void ClaimHugeGrid(Bytes& bytes)
{
    PutInt32(bytes, kWidth, 10000);
    PutInt32(bytes, kHeight, 10000);
    PutInt32(bytes, kBorder, 0);
    PutInt32(bytes, kPitchBytes, 240000);
    PutInt32(bytes, kPitchElements, 30000);
    PutInt32(bytes, kCount, 300000000);
}

// Each crafted stream is refused with a message naming what is wrong, and the grid read into stays
// as it was.
TEST(MatrixStreamTest, CraftedStreamsAreRefusedAndLeaveTheGrid)
{
    const struct
    {
        const char* expected;
        std::function<void(Bytes&)> craft;
    } cases[] = {
        {"null flag is 2", [](Bytes& b) { b[kNullFlag] = 2; }},
        {"negative size: width -3", [](Bytes& b) { PutInt32(b, kWidth, -3); }},
        {"negative size: width 3, height 2, border -1", [](Bytes& b) { PutInt32(b, kBorder, -1); }},
        {"empty grid of width 0, height 2", [](Bytes& b) { PutInt32(b, kWidth, 0); }},
        {"empty grid of width 0, height 0, border 1",
         [](Bytes& b)
         {
             PutInt32(b, kWidth, 0);
             PutInt32(b, kHeight, 0);
         }},
        {"do not match", [](Bytes& b) { PutInt32(b, kPitchElements, 16); }},
        {"do not match", [](Bytes& b) { PutInt32(b, kPitchBytes, 121); }},
        {"do not match", [](Bytes& b) { PutInt32(b, kCount, 61); }},
        {"do not match", [](Bytes& b) { PutInt32(b, kCount, 59); }},
        {"is too large", [](Bytes& b) { PutInt32(b, kWidth, INT_MAX); }},
        {"is too large",
         [](Bytes& b)
         {
             PutInt32(b, kWidth, INT_MAX);
             PutInt32(b, kHeight, INT_MAX);
             PutInt32(b, kBorder, INT_MAX);
         }},
        {"is too large",
         [](Bytes& b)
         {
             PutInt32(b, kWidth, 100000);
             PutInt32(b, kHeight, 100000);
         }},
        {"region of interest (1, 3, 0, 1) lies outside", [](Bytes& b) { PutInt32(b, kRoiX1, 3); }},
        {"region of interest (2, 1, 0, 1)",
         [](Bytes& b)
         {
             PutInt32(b, kRoiX0, 2);
             PutInt32(b, kRoiX1, 1);
         }},
        {"region of interest (-1, 2, 0, 1)", [](Bytes& b) { PutInt32(b, kRoiX0, -1); }},
        {"texture frame", [](Bytes& b) { PutInt32(b, kFrameScale, 0); }},
        {"texture frame", [](Bytes& b) { PutInt32(b, kFrameU, INT_MAX - 2); }},
        {"ends inside its cells: 480 bytes expected, 472 found", [](Bytes& b) { b.resize(b.size() - 8); }},
        {"ends inside its cells: 2400000000 bytes expected, 480 found",
         [](Bytes& b)
         {
             PutInt32(b, kWidth, 10000);
             PutInt32(b, kHeight, 10000);
             PutInt32(b, kBorder, 0);
             PutInt32(b, kPitchBytes, 240000);
             PutInt32(b, kPitchElements, 30000);
             PutInt32(b, kCount, 300000000);
         }},
    };
    const Bytes valid = Written(SampleGrid<CGrid>());
    ASSERT_EQ(61u + 60 * 8, valid.size());
    for (const auto& c : cases)
    {
        Bytes crafted = valid;
        c.craft(crafted);
        CGrid grid(2, 2, 0, false, 0.0);
        grid.Set(1, 1, 2, 42.0);
        const std::string message = ReadInto(grid, crafted);
        EXPECT_NE(std::string::npos, message.find(c.expected)) << c.expected << " / " << message;
        EXPECT_EQ(2, grid.GetWidth()) << c.expected;
        EXPECT_EQ(42.0, grid.GetAt(1, 1, 2)) << c.expected;
        EXPECT_EQ(1, grid.GetFrameScale()) << c.expected;
    }
}

TEST(MatrixStreamTest, EveryShortenedStreamIsRefused)
{
    const Bytes valid = Written(SampleGrid<CGrid>());
    for (std::size_t length = 0; length < valid.size(); ++length)
    {
        CGrid grid;
        const std::string message = ReadInto(grid, Bytes(valid.begin(), valid.begin() + length));
        EXPECT_EQ(0u, message.find("The matrix stream ends inside its")) << length << ": " << message;
        EXPECT_TRUE(grid.IsEmpty());
    }
}

TEST(MatrixStreamTest, ModelStoreStreamsHaveNoFrameAndFlagsAreZeroOrOne)
{
    CMatrix<bool, 1, 0> flags(2, 1, 0, true, false);
    flags.Set(1, 0, 0, true);
    Bytes bytes = Written(flags);
    ASSERT_EQ(1u + 1 + 40 + 2, bytes.size());
    EXPECT_EQ(1, bytes[0]) << "the null flag comes first: no frame in front";
    bytes.back() = 2;
    CMatrix<bool, 1, 0> read;
    EXPECT_NE(std::string::npos, ReadInto(read, bytes).find("Element 1 of the matrix stream"));
    bytes[1] = 7;
    EXPECT_NE(std::string::npos, ReadInto(read, bytes).find("null value is not a value"));
}

#if !defined(__SANITIZE_ADDRESS__)
// A header claiming 2.4 GB of cells over a stream of a few hundred bytes must not make the reader
// reserve the claimed size: run in a child whose address space is capped far below it.
TEST(MatrixStreamTest, ClaimedSizeIsNotAllocatedBeforeTheBytesArrive)
{
    Bytes crafted = Written(SampleGrid<CGrid>());
    ClaimHugeGrid(crafted);
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0)
    {
        const rlimit limit{512u << 20, 512u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
        CGrid grid;
        std::istringstream in(std::string(crafted.begin(), crafted.end()));
        try
        {
            grid.Read(in);
        }
        catch (CError* error)
        {
            delete error;
            ::_exit(0);
        }
        catch (...)
        {
            ::_exit(2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1: the stream was taken; 2: not refused by an IMatrixError";
}
#endif

} // namespace
