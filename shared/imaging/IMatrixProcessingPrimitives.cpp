#include "shared/imaging/IMatrixProcessingPrimitives.h"

#include "shared/imaging/PrimitivesSupport.h"
#include "shared/system/ValidatePointer.h"

#include <Eigen/Dense>

#include <cmath>

using namespace primitives;

namespace
{
template <class T> const float& At(const T* base, std::ptrdiff_t byteOffset)
{
    return *reinterpret_cast<const float*>(reinterpret_cast<const std::uint8_t*>(base) + byteOffset);
}

[[noreturn]] void FailLeastSquares(const char* stage)
{
    throw NewError<CPerformancePrimitivesError>(
        nullptr, "IMatrixProcessingPrimitives", __LINE__,
        "Error in IMatrixProcessingPrimitives::SolveLeastSquares while "
        "performing QR %s",
        stage);
}
} // namespace

void IMatrixProcessingPrimitives::Mul(const float* matrix, int rowStride, int elementStride, int width,
                                      int height, const float* vector, int vectorStride, int vectorLength,
                                      float* dst, int dstStride)
{
    if (!matrix || !vector || !dst || width < 1 || height < 1 || width != vectorLength || rowStride < 1 ||
        elementStride < 1 || vectorStride < 1 || dstStride < 1)
    {
        Fail(kMatrix, "Mul");
    }
    for (int r = 0; r < height; ++r)
    {
        double sum = 0.0;
        for (int c = 0; c < width; ++c)
        {
            sum += static_cast<double>(
                       At(matrix, std::ptrdiff_t{r} * rowStride + std::ptrdiff_t{c} * elementStride)) *
                   At(vector, std::ptrdiff_t{c} * vectorStride);
        }
        const_cast<float&>(At(dst, std::ptrdiff_t{r} * dstStride)) = static_cast<float>(sum);
    }
}

bool IMatrixProcessingPrimitives::SolveLeastSquares(const float* a, const float* b, float* x, float* /*work*/,
                                                    int rows)
{
    if (!a || !b || !x || rows < 3)
    {
        FailLeastSquares("decomposition");
    }
    Eigen::Matrix<double, Eigen::Dynamic, 3> matrix(rows, 3);
    Eigen::VectorXd right(rows);
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            matrix(r, c) = a[r * 3 + c];
        }
        right(r) = b[r];
    }
    if (!matrix.allFinite())
    {
        FailLeastSquares("decomposition");
    }
    // Column pivoting tells a rank-deficient (singular) system apart from a merely ill-scaled one.
    const Eigen::ColPivHouseholderQR<Eigen::Matrix<double, Eigen::Dynamic, 3>> qr(matrix);
    if (qr.rank() < 3)
    {
        return false;
    }
    const Eigen::Vector3d solution = qr.solve(right);
    if (!solution.allFinite())
    {
        FailLeastSquares("backsubstitution");
    }
    for (int c = 0; c < 3; ++c)
    {
        x[c] = static_cast<float>(solution(c));
    }
    return true;
}
