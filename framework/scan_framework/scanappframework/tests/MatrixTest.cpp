#include "framework/scan_framework/scanappframework/Matrix.h"

#include <gtest/gtest.h>

TEST(MatrixTest, GridStoresItsRing)
{
    CMatrix<double, 3, 0> grid(3, 3, 2, true, DBL_MAX);
    EXPECT_EQ(7 * 7 * 3, grid.GetElementCount());
}
