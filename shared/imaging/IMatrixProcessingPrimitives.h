#pragma once

// Small matrix arithmetic; failures raise CPerformancePrimitivesError
// "Error in IMatrixProcessingPrimitives::<operation>...". No state: callable from any thread at once.
class IMatrixProcessingPrimitives final
{
public:
    IMatrixProcessingPrimitives() = delete;

    // dst = matrix x vector: height results. Strides in bytes: rowStride between matrix rows,
    // elementStride between the elements of a row, vectorStride and dstStride between elements.
    // width must equal vectorLength.
    static void Mul(const float* matrix, int rowStride, int elementStride, int width, int height,
                    const float* vector, int vectorStride, int vectorLength, float* dst, int dstStride);

    // Least-squares solution x (3 values) of a x = b, with a given as rows x 3 floats row after row,
    // by QR decomposition and back substitution. Returns false, without an error, when the system is
    // singular (rank below 3). The work buffer (rows floats) may be null; it is not needed here.
    static bool SolveLeastSquares(const float* a, const float* b, float* x, float* work, int rows);
};
