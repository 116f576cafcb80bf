#pragma once

#include "dataprocessing/textureprocessing/LaserIntersectionData.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/imaging/BWfpImage.h"
#include "shared/imaging/PlanarRGBImage.h"
#include "shared/platform/IPlatformLock.h"
#include "shared/system/Error.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

class CPlanarImageFIR;

ORVELLE_DECLARE_ERROR(CMultipleLaserAnalyzerError, CError);

// Finds where the laser lines cross the camera image while the pan drive sweeps them over the
// object. Per pixel and in time: every red frame is differenced against the previous one, smoothed
// over a short window of frames (CPlanarImageFIR), and the pixels whose brightness rises (a line
// arriving) or falls (a line leaving) sharply get the pan position of that edge in one of their
// position planes, one plane per line that crossed the pixel. The position planes live in the
// intersection data, which GetData hands out at the end of the sweep. Also: the texture gain that
// evens out dark and bright surfaces, and a single-pixel mode on float difference images.
// One thread at a time; only Reset takes the lock.
class CMultipleLaserAnalyzer
{
public:
    using CByteImage = CPlanarRGBImage<std::uint8_t>;
    using CShortImage = CPlanarRGBImage<std::int16_t>;
    using CFloatPlanarImage = CPlanarRGBImage<float>;

    // Position codes of the position planes.
    static constexpr std::int32_t kNoPosition = INT_MAX;
    static constexpr std::int32_t kMaskedPosition = INT_MAX - 1;

    CMultipleLaserAnalyzer();
    CMultipleLaserAnalyzer(const CMultipleLaserAnalyzer&) = delete;
    CMultipleLaserAnalyzer& operator=(const CMultipleLaserAnalyzer&) = delete;
    virtual ~CMultipleLaserAnalyzer();

    // Back to the defaults of construction, except the scan direction and the imaging mode; drops
    // the planes (the intersection data keeps its own).
    virtual void Reset();
    // Kept to refuse old callers: always raise "... is deprecated.".
    virtual void ProcessEdgeImage(const CRefPtr<CByteImage>& target, const CRefPtr<CBWfpImage>& frame,
                                  std::int32_t panPosition, bool draw);
    virtual void ProcessCenterStripeImage(const CRefPtr<CByteImage>& target, const CRefPtr<CBWfpImage>& frame,
                                          std::int32_t panPosition, bool draw);
    // Edges on a float frame, thresholded at the frame's mean ± threshold factor standard deviations;
    // with mode bit 4 on the difference to the previous frame.
    virtual void ProcessSinglePixelImage(const CRefPtr<CByteImage>& target, const CRefPtr<CBWfpImage>& frame,
                                         std::int32_t panPosition, bool draw);

    void SetScale(std::uint32_t scale) { m_scale = scale; }
    // Bit 0 (or mode 4): rising planes; bit 1: falling planes; bit 4: single-pixel differencing;
    // 27: single-pixel falling edges; 9, 25, 27: GetData trims to the pan window.
    void SetMode(std::uint32_t mode) { m_mode = mode; }
    void SetVerticalSmoothing(bool on) { m_verticalSmoothing = on; }
    void SetThresholdFactor(double factor) { m_thresholdFactor = factor; }
    // Also clamps the saturation run length into [w / 4, w].
    void SetStripeWidth(std::uint32_t width);
    void SetSaturationMasking(bool on, std::uint32_t runLength);
    // Pan distance (pan-drive steps) below which two detections at a pixel are one passage of a line.
    void SetPanThreshold(std::int32_t threshold) { m_panThreshold = threshold; }
    // The most planes the analyzer creates; must be set before the first frame.
    void SetExpectedLaserCount(std::uint32_t count) { m_expectedLaserCount = count; }
    void SetScanDirection(bool forward) { m_scanDirection = forward; }
    // Before each red frame: clears the interpolated flag and stores both.
    void SetImagingFlags(bool halfResolution, std::uint8_t imagingMode);
    // The temporal window (odd, below 51) and its sigma; skipChecks stores the window size only.
    void SetLowPassKernel(std::int32_t size, double sigma, bool skipChecks);
    // The frame size: fixed by the first call, every later size must equal it.
    void ProcessImage(std::uint32_t width, std::uint32_t height);
    // One red frame exposed while the pan moved from start to end; columnOffset and columnSpan place
    // its columns within the exposure. With draw, detections are marked in the target.
    void ProcessRedImage(const CRefPtr<CByteImage>& red, std::int32_t startPosition, std::int32_t endPosition,
                         std::int32_t columnOffset, std::int32_t columnSpan, bool draw,
                         const CRefPtr<CByteImage>& target);
    // The result of the sweep (trimmed to the pan window once, in the trimming modes); null before
    // the first plane.
    CRefPtr<CLaserIntersectionData> GetData();

    // The gain sqrt(min(max / texture, 25)) per pixel, smoothed, 0 on black pixels, of the texture
    // reduced by the divisors; with makeCoefficients as the coefficient image (gain × 256) that red
    // processing applies, else as the gain image. A null texture drops the coefficients.
    void SetTextureImage(const CRefPtr<CBWfpImage>& texture, bool makeCoefficients, bool smooth,
                         std::uint32_t xDivisor, std::uint32_t yDivisor);
    // Mean and standard deviation of the single-pixel work image.
    void ComputeImageStatistics();
    // Null releases the background; an image is refused (only its size is taken).
    void SetBackgroundImage(const CRefPtr<CBWfpImage>& image);
    // -1: the analyzer holds no peak image.
    double GetSubPixelPosition(std::int32_t x, std::int32_t y) const;
    // Kept to refuse old callers: always raise "... is deprecated.".
    void ProcessImage(const CRefPtr<CByteImage>& frame, std::int32_t startPosition, std::int32_t endPosition,
                      bool draw);
    void PreprocessImage(const CRefPtr<CBWfpImage>& image);

    // State for callers and tests.
    std::uint32_t GetMode() const { return m_mode; }
    bool IsInterpolated() const { return m_interpolated; }
    bool IsHalfResolution() const { return m_halfResolution; }
    std::uint8_t GetImagingMode() const { return m_imagingMode; }
    std::uint32_t GetPlaneCount() const { return m_planeCount; }
    std::uint32_t GetWidth() const { return m_width; }
    std::uint32_t GetHeight() const { return m_height; }
    std::uint32_t GetSaturationRunLength() const { return m_saturationRunLength; }
    std::int32_t GetPanThreshold() const { return m_panThreshold; }
    std::int32_t GetTemporalWindowSize() const { return static_cast<std::int32_t>(m_temporalWindowSize); }
    double GetSigma() const { return m_sigma; }
    double GetMean() const { return m_mean; }
    double GetStandardDeviation() const { return m_standardDeviation; }
    float GetAverageThreshold() const { return m_averageThreshold; }
    const std::vector<std::int32_t>& GetPanList() const { return m_panList; }
    std::int32_t GetFirstDataFrame() const { return m_firstDataFrame; }
    std::int32_t GetLastDataFrame() const { return m_lastDataFrame; }
    // Null when not built.
    CRefPtr<CShortImage> GetCoefficientImage() const { return m_coefficientImage; }
    CRefPtr<CFloatPlanarImage> GetGainImage() const { return m_gainImage; }
    // The edge strength that won each pixel of a plane; null for a plane that does not exist.
    const float* GetValuePlane(std::uint32_t index, bool rising) const;

private:
    enum class EEdge
    {
        Rising,
        Falling,
    };

    // The planes of one edge kind: positions live in the intersection data, values here.
    struct SPlaneSet
    {
        std::vector<std::int32_t*> positions;
        std::vector<std::vector<float>> values;
    };

    // The detections of one row.
    struct SDetections
    {
        std::vector<std::int32_t> columns;
        std::vector<float> values;
        std::uint32_t count = 0;
    };

    // Mode bits and codes.
    static constexpr std::uint32_t kModeRisingBit = 1u << 0;
    static constexpr std::uint32_t kModeFallingBit = 1u << 1;
    static constexpr std::uint32_t kModeDifferenceBit = 1u << 4;
    static constexpr std::uint32_t kModeRisingOnly = 4;
    static constexpr std::uint32_t kModeBothSinglePixelEdges = 27;

    // The plane of an image when it is one of width × height elements, else null.
    template <class T>
    static T* PlaneOfSize(CPlanarRGBImage<T>* image, std::uint32_t width, std::uint32_t height)
    {
        if (!image || image->GetWidth() != width || image->GetHeight() != height || image->IsInterlaced())
        {
            return nullptr;
        }
        return image->GetPlane(0);
    }

    bool HasRisingPlanes() const { return (m_mode & kModeRisingBit) != 0 || m_mode == kModeRisingOnly; }
    bool HasFallingPlanes() const { return (m_mode & kModeFallingBit) != 0; }
    void ResetState();
    // Re-reads the position planes from the intersection data, which its other users may have
    // changed since the last frame; raises when they no longer fit the analyzer's planes.
    void RefreshPositionPlanes();
    // Sizes the detection lists of a row for the frame.
    void PrepareRows();
    // Marks the row's detections in the target at (factor × column / scale, factor × y).
    void DrawRow(CByteImage& target, std::uint32_t y, std::uint32_t factor) const;
    void CheckPlaneModes(bool falling, const char* operation) const;
    void AllocRedWorkImages(const CByteImage& red);
    void ProcessRedFrame(const CByteImage& red, std::int32_t start, std::int32_t end,
                         std::int32_t columnOffset, std::int32_t columnSpan, bool draw, CByteImage* target);
    // The window sum straight from the kept samples, a row band at a time while it is in cache.
    void ProcessTelescoped(const CByteImage& red, std::int16_t* difference, std::int32_t start,
                           std::int32_t end, std::int32_t columnOffset, std::int32_t columnSpan, bool draw,
                           CByteImage* target);
    // The window sum added up from the differences the filter holds, over whole frames.
    void ProcessSummed(const CByteImage& red, std::int16_t* difference, std::int32_t start, std::int32_t end,
                       std::int32_t columnOffset, std::int32_t columnSpan, bool draw, CByteImage* target);
    // Steps the threshold average with this frame's threshold and records the frame's pan position;
    // returns the upper edge level (the lower one is its negative).
    std::int16_t NextEdgeLevel(double ambientChange, std::int32_t panPosition);
    // Finds the edges of one row of window sums (already smoothed when vertical smoothing is on) and
    // records those of the row found before; RecordPendingRow after the last row.
    void DetectRow(std::uint32_t y, const std::int16_t* values, std::int16_t level, std::int32_t panPosition,
                   bool draw, CByteImage* target);
    void RecordPendingRow(std::int32_t panPosition, bool draw, CByteImage* target);
    void PrefetchDetections(std::uint32_t y, const SDetections& detections, EEdge edge) const;
    // The kept samples of the frame `back` frames before the one being processed.
    std::uint8_t* KeptFrame(std::uint32_t back);
    void MaskSaturatedRow(const std::uint8_t* row, std::uint32_t y);
    // The mean absolute value of every tenth-or-so row; rowAt(y) gives row y.
    template <class RowAt>
    double LargeAmbientChange(RowAt&& rowAt, std::uint32_t width, std::uint32_t height) const;
    void AddPanDrivePositions(std::uint32_t row, const SDetections& detections, std::int32_t panPosition,
                              EEdge edge, double factor);
    void CreateNewImagePlanes();
    void TrimToPanWindow();
    void NoteDataFrame();
    void ProcessSinglePixelFrame(CByteImage* target, const CRefPtr<CBWfpImage>& frame,
                                 std::int32_t panPosition, bool draw);
    void BuildTextureGain(const CBWfpImage& texture, bool makeCoefficients, bool smooth,
                          std::uint32_t xDivisor, std::uint32_t yDivisor);
    void ComputeStatistics(const CBWfpImage& image);
    SPlaneSet& Planes(EEdge edge) { return edge == EEdge::Rising ? m_rising : m_falling; }
    std::uint32_t RowLength() const { return m_width * m_scale; }

    std::uint32_t m_scale = 1;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_temporalWindowSize = 1;
    double m_sigma = 1.9;
    double m_thresholdFactor = 6.0;
    CRefPtr<CBWfpImage> m_backgroundImage;
    CRefPtr<CBWfpImage> m_previousSinglePixelFrame;
    std::uint32_t m_mode = 1;
    bool m_verticalSmoothing = false;
    std::uint32_t m_planeCapacity = 10;
    std::uint32_t m_planeCount = 0;
    std::uint32_t m_stripeWidth = 40;
    std::int32_t m_panThreshold = 182;
    SPlaneSet m_rising;
    SPlaneSet m_falling;
    double m_mean = 0.0;
    double m_standardDeviation = 0.0;
    CRefPtr<CLaserIntersectionData> m_data;
    CRefPtr<CBWfpImage> m_singlePixelWork;
    std::uint32_t m_expectedLaserCount = 0;
    bool m_trimmed = false;
    std::vector<std::int32_t> m_panList;
    // The 8-bit samples of the last window + 1 frames, newest at m_newestKept: the previous frame to
    // difference against, and the frame a window back whose difference to the current one is the
    // window sum.
    std::vector<std::uint8_t> m_keptFrames;
    std::uint32_t m_keptCount = 0;
    std::uint32_t m_newestKept = 0;
    // How many frames in a row, up to the previous one, pushed plain differences of successive kept
    // frames (no gain, no frame left half done): from a window of them on, the sum telescopes.
    std::uint32_t m_plainDifferences = 0;
    CRefPtr<CShortImage> m_filterOutput;
    CRefPtr<CShortImage> m_coefficientImage;
    CRefPtr<CFloatPlanarImage> m_gainImage;
    CRefPtr<CBWfpImage> m_textureCopy;
    bool m_interpolated = true;
    bool m_halfResolution = true;
    std::uint8_t m_imagingMode = 1;
    std::unique_ptr<CPlanarImageFIR> m_temporalFilter;
    std::int32_t m_firstDataFrame = INT_MAX;
    std::int32_t m_lastDataFrame = 0;
    bool m_saturationMasking = true;
    std::uint32_t m_saturationRunLength = 26;
    bool m_scanDirection = true;
    std::unique_ptr<IPlatformLock> m_lock;
    float m_averageThreshold = 0.0f;
    // Work rows of one frame, kept between frames.
    SDetections m_risingRow;
    SDetections m_fallingRow;
    // The row found next, and the row whose detections wait to be recorded.
    SDetections m_aheadRising;
    SDetections m_aheadFalling;
    static constexpr std::uint32_t kNoPendingRow = UINT32_MAX;
    std::uint32_t m_pendingRow = kNoPendingRow;
    std::vector<std::int16_t> m_smoothingRow;
    // Window sums of the last three rows, for the vertical smoothing of the row band.
    std::vector<std::int16_t> m_windowRows;
    std::vector<float> m_floatSmoothingRow;
};
