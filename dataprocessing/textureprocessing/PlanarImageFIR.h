#pragma once

#include "framework/ui_framework/RefPtr.h"
#include "shared/imaging/PlanarRGBImage.h"
#include "shared/system/Error.h"

#include <cstdint>
#include <memory>
#include <vector>

ORVELLE_DECLARE_ERROR(CPlanarImageFIRError, CError);

// A sliding window over the last windowSize 16-bit planar frames, with the pan positions at which
// each was exposed: the coefficient-weighted sum of the window, its mean pan position, and the pan
// position of one pixel weighted by how strongly each frame of the window saw it. Owned by its user,
// one thread at a time. Pushing swaps frames instead of copying them: the caller fills the work
// image, the push moves it into the window, and the frame leaving the window becomes the next work
// image, so no push allocates.
class CPlanarImageFIR
{
public:
    using CShortImage = CPlanarRGBImage<std::int16_t>;

    // Positions are scaled by this factor (pan-drive steps to stored positions).
    static constexpr std::int32_t kPositionScale = 4;

    // Allocates the window frames, the work image and the sum image (planeCount planes of width ×
    // height each). Never raises: a failure is logged and leaves the filter without its frames, which
    // PushImage then reports.
    CPlanarImageFIR(std::int32_t windowSize, const std::int16_t* coefficients, std::int16_t outputShift,
                    std::uint32_t width, std::uint32_t height, std::uint32_t planeCount);
    CPlanarImageFIR(const CPlanarImageFIR&) = delete;
    CPlanarImageFIR& operator=(const CPlanarImageFIR&) = delete;
    virtual ~CPlanarImageFIR();

    // The frame the caller fills before the next PushImage (its content is whatever it held).
    CRefPtr<CShortImage> GetWorkImage() const { return m_workImage; }
    // Moves the work image into the window with its exposure's start and end pan positions;
    // columnOffset and columnSpan place the frame's columns within the exposure (GetPixelPosition).
    void PushImage(std::int32_t startPosition, std::int32_t endPosition, std::int32_t columnOffset,
                   std::int32_t columnSpan);
    // The weighted sum of the window (16-bit saturating, then divided by 2^outputShift, rounded);
    // null until the window is full. Overwrites the work image.
    CRefPtr<CShortImage> PopFIRImage();
    // The coefficient-weighted mean of the frames' mid positions, scaled; 0 without weight.
    std::int32_t GetMeanPosition() const;
    // The scaled pan position at which the pixel was exposed: the frames' positions at that column,
    // weighted by the absolute pixel values of plane 0; 0 when no frame saw the pixel.
    std::int32_t GetPixelPosition(std::uint32_t column, std::uint32_t row) const;
    // Asks the processor to fetch what GetPixelPosition will read for the pixel; changes nothing.
    void PrefetchPixel(std::uint32_t column, std::uint32_t row) const;

    std::int32_t GetWindowSize() const { return m_windowSize; }
    std::int32_t GetCount() const { return m_count; }

private:
    // Divides a plane of the sum by 2^outputShift, rounded (nothing for a shift of 0).
    void ShiftPlane(std::int16_t* plane) const;

    std::vector<CRefPtr<CShortImage>> m_queue;
    std::vector<const std::int16_t*> m_queuePlane0;
    // One plane of every queued frame, gathered for the sum.
    std::vector<const std::int16_t*> m_tapPlanes;
    std::vector<std::int32_t> m_startPositions;
    std::vector<std::int32_t> m_endPositions;
    CRefPtr<CShortImage> m_workImage;
    CRefPtr<CShortImage> m_sumImage;
    std::vector<std::int16_t> m_coefficients;
    std::int32_t m_windowSize = 0;
    std::int32_t m_count = 0;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_planeCount = 0;
    std::int16_t m_outputShift = 0;
    std::int32_t m_positionScale = kPositionScale;
    std::int32_t m_columnOffset = 0;
    std::int32_t m_columnSpan = 1550;
};
