#pragma once

#include <cstddef>
#include <cstdint>

// The pixel loops of the demosaic filter. Every frame and plane is width × height bytes with rows
// width bytes apart; the caller checks sizes, parities and pointers. The loops read a row as
// 16-bit words, so that the low byte is the even-column sample and the high byte the odd-column
// one, and are written so that the compiler vectorises them.
namespace DemosaicKernels
{
// Red or blue plane of a Bayer frame whose samples of that colour sit at columns ≡ columnParity and
// rows ≡ rowParity: sample rows are filled along the row (average of the two neighbours, rounded
// down), the other rows are the average of the rows above and below (rounded half to even).
// Needs width ≥ 4 and height ≥ 2.
void InterpolateRedBlue(const std::uint8_t* frame, std::uint8_t* plane, std::uint32_t width,
                        std::uint32_t height, unsigned columnParity, unsigned rowParity);

// Green plane: green sites keep their sample, the other inner sites take the mean of their four
// neighbours (rounded down), and the border is filled from the nearest green sample of each
// column or row pair. greenParity is 1 when row 0 has its green samples at even columns.
// Needs width ≥ 4 and height ≥ 2.
void InterpolateGreen(const std::uint8_t* frame, std::uint8_t* plane, std::uint32_t width,
                      std::uint32_t height, unsigned greenParity);

// Where the red and blue samples of a Bayer encoding sit (column and row parity), and its green parity.
struct SBayerLayout
{
    unsigned redColumn;
    unsigned redRow;
    unsigned blueColumn;
    unsigned blueRow;
    unsigned greenParity;
};

// Right-angle rotations of a frame into out (in(x, y) is column x, row y of the frame):
//  Clockwise (+90): out is height × width, out(height−1−y, x) = in(x, y);
//  CounterClockwise (−90): out is height × width, out(y, width−1−x) = in(x, y);
//  HalfTurn (180): out is width × height, out(width−1−x, height−1−y) = in(x, y).
enum class ERotation : std::uint8_t
{
    None,
    Clockwise,
    CounterClockwise,
    HalfTurn,
};

// The three planes of a Bayer frame at once, as the two interpolations above give them for the frame
// after the rotation; width and height are the planes' size, the frame has it before the rotation
// and is never written. A null plane is skipped. With sharpenWork (width × height bytes) green is
// then smoothed and sharpened.
void DemosaicBayer(const std::uint8_t* frame, ERotation rotation, std::uint8_t* red, std::uint8_t* green,
                   std::uint8_t* blue, std::uint32_t width, std::uint32_t height, const SBayerLayout& layout,
                   std::uint8_t* sharpenWork);

// Smooths the inside of the plane with the 3 × 3 Gaussian into work, then sharpens the inside of the
// plane from work (16 × centre less the eight neighbours, over 8). Both divisions round half to
// even; the sharpened values are clamped to 0 … 255. The plane's border stays as it is.
void SmoothAndSharpen(std::uint8_t* plane, std::uint8_t* work, std::uint32_t width, std::uint32_t height);

// One plane of the mosaic view: on even rows the even columns belong to evenRowEven and the odd
// columns to evenRowOdd, on odd rows to oddRowEven and oddRowOdd; a plane keeps the samples that
// belong to it and is 0 elsewhere. Needs an even width.
enum class EMosaicSite : std::uint8_t
{
    None,
    Even,
    Odd,
};
void SplitMosaicPlane(const std::uint8_t* frame, std::uint8_t* plane, std::uint32_t width,
                      std::uint32_t height, EMosaicSite evenRows, EMosaicSite oddRows);

// One plane of an interleaved frame: byte p of the frame goes to byte p of the plane when
// p mod 3 = phase, 0 goes there otherwise.
void SplitInterleavedPlane(const std::uint8_t* frame, std::uint8_t* plane, std::size_t count, unsigned phase);

// The samples at (column + 2k, row + 2d) as a width/2 × height/2 image.
void ExtractSamples(const std::uint8_t* frame, std::uint32_t width, std::uint32_t height, unsigned column,
                    unsigned row, std::uint8_t* out);

// The frame (width × height) rotated into out; in and out must not overlap.
void Rotate(const std::uint8_t* in, std::uint32_t width, std::uint32_t height, ERotation rotation,
            std::uint8_t* out);
} // namespace DemosaicKernels
