#include "shared/imaging/IMatrixProcessingPrimitives.h"

#include "shared/imaging/tests/PrimitivesTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using MP = IMatrixProcessingPrimitives;

namespace
{
TEST(MatrixProcessingPrimitivesTest, MultipliesThroughByteStrides)
{
    // A 2 x 3 matrix stored transposed (elements of a row 8 bytes apart), a vector of every other float.
    const float matrix[] = {1, 4, 2, 5, 3, 6};
    const float vector[] = {1, -1, 0, -1, 2, -1};
    float dst[4] = {};
    MP::Mul(matrix, 4, 8, 3, 2, vector, 8, 3, dst, 8);
    EXPECT_EQ(dst[0], 1 + 6);
    EXPECT_EQ(dst[2], 4 + 12);
}

TEST(MatrixProcessingPrimitivesTest, SolvesAPlaneAndRefusesASingularSystem)
{
    // z = 2 r + 3 c + 1 at five (r, c) samples.
    const float a[] = {0, 0, 1, 1, 0, 1, 0, 1, 1, 2, 3, 1, 4, 1, 1};
    float b[5];
    for (int i = 0; i < 5; ++i)
    {
        b[i] = 2 * a[i * 3] + 3 * a[i * 3 + 1] + 1;
    }
    float x[3] = {};
    ASSERT_TRUE(MP::SolveLeastSquares(a, b, x, nullptr, 5));
    EXPECT_NEAR(x[0], 2, 1e-5);
    EXPECT_NEAR(x[1], 3, 1e-5);
    EXPECT_NEAR(x[2], 1, 1e-5);

    // Every sample on one row: r and the constant column are proportional.
    const float line[] = {2, 0, 1, 2, 1, 1, 2, 2, 1, 2, 5, 1};
    float x2[3] = {7, 7, 7};
    EXPECT_FALSE(MP::SolveLeastSquares(line, b, x2, nullptr, 4));
    EXPECT_EQ(x2[0], 7);
}

class MatrixFailureTest : public testing::TestWithParam<SFailureCase>
{
};

TEST_P(MatrixFailureTest, RaisesThePrimitivesErrorOfTheOperation)
{
    ExpectPrimitivesError(GetParam());
}

float g_values[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

INSTANTIATE_TEST_SUITE_P(
    Table, MatrixFailureTest,
    testing::Values(
        SFailureCase{"MulLengthMismatch", [] { MP::Mul(g_values, 12, 4, 3, 3, g_values, 4, 2, g_values, 4); },
                     "Error in IMatrixProcessingPrimitives::Mul"},
        SFailureCase{"MulNullDestination", [] { MP::Mul(g_values, 12, 4, 3, 3, g_values, 4, 3, nullptr, 4); },
                     "Error in IMatrixProcessingPrimitives::Mul"},
        SFailureCase{
            "SolveTooFewRows", [] { MP::SolveLeastSquares(g_values, g_values, g_values, nullptr, 2); },
            "Error in IMatrixProcessingPrimitives::SolveLeastSquares while performing QR decomposition"},
        SFailureCase{
            "SolveNotFinite",
            []
            {
                float a[9] = {1, 0, 0, 0, 1, 0, 0, 0, NAN};
                float x[3];
                MP::SolveLeastSquares(a, g_values, x, nullptr, 3);
            },
            "Error in IMatrixProcessingPrimitives::SolveLeastSquares while performing QR decomposition"}),
    PrintFailureCase);
} // namespace
