#pragma once

#include <cstddef>
#include <cstdint>

// A rectangle of an image in pixels: (x, y) of its top-left pixel, its width and height.
struct SPrimitivesRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Arithmetic over two-dimensional images, passed as (pointer to the first pixel, row step in bytes,
// width, height in pixels); several channels per pixel are interleaved. Every operation checks its
// arguments (null pointers, sizes below 1, steps shorter than a row) and raises
// CPerformancePrimitivesError "Error in IImageProcessingPrimitives::<operation>" on any failure.
// "Scaled" operations divide the exact result by 2^scale, round to nearest with ties to even and
// saturate (see ISignalProcessingPrimitives). No state is kept: callable from any thread at once.
class IImageProcessingPrimitives final
{
public:
    IImageProcessingPrimitives() = delete;

    // Codes of ResizeImage's interpolation.
    static constexpr int kInterpolationNearest = 1;
    static constexpr int kInterpolationLinear = 2;
    static constexpr int kInterpolationCubic = 4;
    // Codes of MirrorImage's axis.
    static constexpr int kAxisHorizontal = 0; // row order reversed
    static constexpr int kAxisVertical = 1;   // pixel order within each row reversed
    // Codes of FilterGauss's mask.
    static constexpr int kMask3x3 = 33;
    static constexpr int kMask5x5 = 55;

    // Statuses that ResizeImage reports in its failure text.
    static constexpr int kStatusSizeError = -6;
    static constexpr int kStatusNullPointer = -8;
    static constexpr int kStatusMemoryError = -9;
    static constexpr int kStatusStepError = -14;
    static constexpr int kStatusInterpolationError = -22;
    static constexpr int kStatusResizeFactorError = -23;
    static constexpr int kStatusChannelError = -53;

    // A 32-byte aligned image of width x height elements whose rows start 32-byte aligned; *step
    // receives the row step in bytes. Null (never an exception) on bad sizes or short memory.
    // Give it back with ISignalProcessingPrimitives::Free.
    static void* MallocImageBytes(std::size_t rowBytes, std::size_t height, int* step) noexcept;
    template <class T> static T* Malloc(int width, int height, int* step) noexcept
    {
        return width <= 0 || height <= 0
                   ? nullptr
                   : static_cast<T*>(MallocImageBytes(static_cast<std::size_t>(width) * sizeof(T),
                                                      static_cast<std::size_t>(height), step));
    }

    static void SetImage(std::uint8_t value, std::uint8_t* dst, int step, int width, int height);
    static void SetImage(float value, float* dst, int step, int width, int height);

    static void CopyImage(const std::uint8_t* src, int srcStep, std::uint8_t* dst, int dstStep, int width,
                          int height);
    static void CopyImage(const std::int16_t* src, int srcStep, std::int16_t* dst, int dstStep, int width,
                          int height);
    static void CopyImage(const std::uint16_t* src, int srcStep, std::uint16_t* dst, int dstStep, int width,
                          int height);
    static void CopyImage(const float* src, int srcStep, float* dst, int dstStep, int width, int height);

    // Interleaves channels (3 or 4) planes, each with srcStep, into one image of as many channels.
    static void CopyToSelectedChannel(const std::uint8_t* const* planes, int srcStep, std::uint8_t* dst,
                                      int dstStep, int width, int height, int channels = 3);
    // Copies a one-channel image into one channel of a 3-channel image; dstChannel points at that
    // channel of the first pixel.
    static void CopyToSelectedChannel(const std::uint8_t* src, int srcStep, std::uint8_t* dstChannel,
                                      int dstStep, int width, int height);
    // Copies one channel of a 3-channel image into a one-channel image; srcChannel points at that
    // channel of the first pixel.
    static void CopySelectedChannel(const std::uint8_t* srcChannel, int srcStep, std::uint8_t* dst,
                                    int dstStep, int width, int height);

    // Converts every pixel; narrowing saturates.
    static void ConvertBufferFromTypeToType(const std::uint8_t* src, int srcStep, float* dst, int dstStep,
                                            int width, int height);
    static void ConvertBufferFromTypeToType(const std::uint16_t* src, int srcStep, float* dst, int dstStep,
                                            int width, int height);
    static void ConvertBufferFromTypeToType(const std::uint16_t* src, int srcStep, std::uint8_t* dst,
                                            int dstStep, int width, int height);
    static void ConvertBufferFromTypeToType(const std::uint8_t* src, int srcStep, std::uint16_t* dst,
                                            int dstStep, int width, int height);
    // roundMode 0 truncates toward zero, 1 rounds to nearest (ties to even); saturated, NaN gives 0.
    static void ConvertBufferFromTypeToType(const float* src, int srcStep, std::uint8_t* dst, int dstStep,
                                            int width, int height, int roundMode);

    // Maps the full range of one type onto the other: 8u -> 16u multiplies by 257; 16u -> 8u gives
    // floor((src - floor(src / 256) + 128) / 256). The hint is accepted and not used.
    static void ScaleBufferFromTypeToType(const std::uint8_t* src, int srcStep, std::uint16_t* dst,
                                          int dstStep, int width, int height, int hint);
    static void ScaleBufferFromTypeToType(const std::uint16_t* src, int srcStep, std::uint8_t* dst,
                                          int dstStep, int width, int height, int hint);

    static void ComputeImageMean(const std::uint8_t* src, int step, int width, int height, double* mean);
    // Mean and population standard deviation.
    static void ComputeImageMeanAndStdDev(const float* src, int step, int width, int height, double* mean,
                                          double* stdDev);
    // levels[k] = lower + k * (upper - lower) / (levelCount - 1) (integer division), k < levelCount;
    // histogram[k] counts the pixels p with levels[k] <= p < levels[k + 1]. levelCount must be >= 2.
    static void ComputeHistogramEven(const std::uint8_t* src, int step, int width, int height,
                                     std::int32_t* histogram, std::int32_t* levels, int levelCount,
                                     std::int32_t lower, std::int32_t upper);
    static void FindMaxValue(const std::uint8_t* src, int step, int width, int height, std::uint8_t* value);
    static void FindMinValue(const std::uint8_t* src, int step, int width, int height, std::uint8_t* value);

    // In-place mirror of an image of channels (1, 3 or 4) bytes per pixel, or of a float image.
    static void MirrorImage(std::uint8_t* srcDst, int step, int width, int height, int axis, int channels);
    static void MirrorImage(float* srcDst, int step, int width, int height, int axis);

    // Resamples srcRect of the source into the whole destination: destination pixel (i, j) takes the
    // source at (srcRect.x + (i + 0.5) / xFactor - 0.5, srcRect.y + (j + 0.5) / yFactor - 0.5),
    // sampled inside srcRect only (edges repeat). Failures raise "IPP Error %d in
    // IImageProcessingPrimitives::ResizeImage" with one of the statuses above. channels 1, 3 or 4.
    static void ResizeImage(const std::uint8_t* src, int srcWidth, int srcHeight, int srcStep,
                            SPrimitivesRect srcRect, std::uint8_t* dst, int dstStep, int dstWidth,
                            int dstHeight, double xFactor, double yFactor, int interpolation, int channels);
    static void ResizeImage(const float* src, int srcWidth, int srcHeight, int srcStep,
                            SPrimitivesRect srcRect, float* dst, int dstStep, int dstWidth, int dstHeight,
                            double xFactor, double yFactor, int interpolation);

    // dst = scaled(src - value)
    static void SubConstant(const std::uint8_t* src, int srcStep, std::uint8_t value, std::uint8_t* dst,
                            int dstStep, int width, int height, int scale);
    static void SubConstantInPlace(std::uint8_t value, std::uint8_t* srcDst, int step, int width, int height,
                                   int scale);
    // dst = scaled(src * value)
    static void MultiplyWithConstant(const std::uint8_t* src, int srcStep, std::uint8_t value,
                                     std::uint8_t* dst, int dstStep, int width, int height, int scale);
    static void MultiplyWithConstant(const std::int16_t* src, int srcStep, std::int16_t value,
                                     std::int16_t* dst, int dstStep, int width, int height, int scale);
    static void MultiplyWithConstantInPlace(std::int16_t value, std::int16_t* srcDst, int step, int width,
                                            int height, int scale);
    // The unsigned form of the renderer's working image (saturates to 0..65535).
    static void MultiplyWithConstantInPlace(std::uint16_t value, std::uint16_t* srcDst, int step, int width,
                                            int height, int scale);
    // srcDst = scaled(srcDst + src)
    static void AddTwoImagesInPlace(const std::int16_t* src, int srcStep, std::int16_t* srcDst,
                                    int srcDstStep, int width, int height, int scale);
    // Bits shifted out are lost; shifts of 16 or more give 0, negative shifts fail.
    static void LeftShiftInPlace(int shift, std::uint16_t* srcDst, int step, int width, int height);

    // In place over three planes: (c0, c1, c2) becomes twist x (c0, c1, c2, 1), each result rounded to
    // nearest with ties to even and clamped to the element range. twist is 3 rows of 4 floats.
    static void ColorTwistPlanarI(std::uint8_t* const* planes, int step, int width, int height,
                                  const float twist[3][4]);
    static void ColorTwistPlanarI(std::uint16_t* const* planes, int step, int width, int height,
                                  const float twist[3][4]);

    // The filters read around every pixel of the region: the caller keeps that border inside its
    // buffer (one pixel for 3 x 3, two for 5 x 5). Gaussian: the binomial kernel of the mask size.
    static void FilterGauss(const std::uint8_t* src, int srcStep, std::uint8_t* dst, int dstStep, int width,
                            int height, int mask);
    // Sharpening with the kernel (1/8) x [-1 -1 -1; -1 16 -1; -1 -1 -1].
    static void FilterSharpen(const std::uint8_t* src, int srcStep, std::uint8_t* dst, int dstStep, int width,
                              int height);
    // dst(x, y) = sum over k < kernelSize of kernel[k] * src(x + anchor - k, y) (row filter) or
    // src(x, y + anchor - k) (column filter).
    static void FilterRow(const float* src, int srcStep, float* dst, int dstStep, int width, int height,
                          const float* kernel, int kernelSize, int anchor);
    static void FilterColumn(const float* src, int srcStep, float* dst, int dstStep, int width, int height,
                             const float* kernel, int kernelSize, int anchor);
    // Every pixel becomes the maximum of its 3 x 3 neighbourhood as it was before the call; reads one
    // pixel beyond the region on every side.
    static void DilateImageInPlace_3x3(float* srcDst, int step, int width, int height);
    // Values below threshold become value.
    static void ThresholdLTInPlace(float* srcDst, int step, int width, int height, float threshold,
                                   float value);
    // Despite its name an in-place PRODUCT, srcDst = srcDst x src: its callers use it so.
    static void SubTwoImagesInPlace(const float* src, int srcStep, float* srcDst, int srcDstStep, int width,
                                    int height);
};
