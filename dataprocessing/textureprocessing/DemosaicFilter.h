#pragma once

#include "framework/ui_framework/RefPtr.h"
#include "shared/imaging/BWfpImage.h"
#include "shared/imaging/PlanarRGBImage.h"
#include "shared/system/Error.h"

#include <cstdint>
#include <vector>

class CRawImageData;
class IRawImageData;

ORVELLE_DECLARE_ERROR(CDemosaicFilterError, CError);

// Turns one raw camera image (a chain of frames of one size) into the images the laser pipeline
// works on: the demosaiced planar RGB image, single channels as float images, the red Bayer samples
// at half resolution and the raw frames as planes, all after an optional right-angle rotation.
// Products come from frame 0 unless stated. The raw frames are never changed: rotated frames live in
// the filter's own image. One thread at a time.
class CDemosaicFilter
{
public:
    using CByteImage = CPlanarRGBImage<std::uint8_t>;

    CDemosaicFilter();
    CDemosaicFilter(const CDemosaicFilter&) = delete;
    CDemosaicFilter& operator=(const CDemosaicFilter&) = delete;
    virtual ~CDemosaicFilter();

    // Colour encodings of raw frames (the 2 × 2 filter cell as row 0 / row 1).
    enum EColorEncoding : std::int32_t
    {
        eNoMosaic = 0,
        eRGGB = 1,
        eGRBG = 2,
        eBGGR = 3,
        eGBRG = 4,
        eMosaicView = 5,
        eInterleavedRGB = 6,
    };

    // Takes the raw image; its frames' colour ids and buffers are read now. With keep, the RGB image
    // of the previous image is reused when the frame count stays. A null image releases the held one.
    void SetImage(IRawImageData* raw, bool keep);
    // 0, 90 (clockwise), −90 and 180 degrees.
    void SetRotation(std::int32_t degrees) { m_angle = degrees; }
    // Lasts until the next SetImage, which takes the raw image's own encoding again.
    virtual void SetColorEncoding(std::int32_t encoding) { m_encoding = encoding; }
    std::int32_t GetColorEncoding() const { return m_encoding; }
    void SetOptions(bool option1, bool option2, bool option3);
    void Reset();

    // The filter's own RGB image (null without an image); computed once per SetImage.
    CRefPtr<CByteImage> GetRGBImage(bool sharpen, bool keep);
    // Channel 0 red, 1 green, 2 blue of a Bayer frame, frame `index` without mosaic, or plane `index`
    // of the RGB image when it is computed; null without an image.
    CRefPtr<CBWfpImage> GetFloatChannel(std::uint32_t index);
    // Rotated frame 0; an empty image without an image.
    CRefPtr<CBWfpImage> GetRawFloatImage();
    // Rotated frame 0 after the 8-bit and even-size checks; out stays as it was without an image.
    void GetRotatedFloatImage(CRefPtr<CBWfpImage>& out);
    // One plane per rotated frame; a null image is created, a wrong size reallocated.
    void GetRGBChannels(CRefPtr<CByteImage>& image);
    // The red samples at half resolution (the whole frame without mosaic).
    void GetRedImage(CRefPtr<CByteImage>& image);
    void GetRedFloatImage(CRefPtr<CBWfpImage>& out);

private:
    struct SFrame
    {
        const std::uint8_t* buffer = nullptr;
        bool rotated = false;
        std::int32_t colorId = 0;
    };

    std::int32_t GetEffectiveColorEncoding();
    std::int32_t ReadColorEncoding(bool checkSize);
    void ComputeRotatedBufferSize();
    void RotateBuffer(std::uint32_t frame);
    void RotateAllBuffers();
    // The 8-bit and even-size checks, then every frame rotated.
    void PrepareRotatedFrames();
    void CheckEightBitEvenFrames(bool oddInterleavedWidthAllowed) const;
    void CheckRowPairs() const;
    std::uint8_t* PrepareWorkPlane();
    void DemosaicBayer(std::int32_t encoding, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue);
    void CopyUnmosaickedFrames();
    void SplitMosaicView(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue);
    void SplitInterleavedRGB(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue);
    CRefPtr<CBWfpImage> ToFloatImage(const std::uint8_t* plane, std::uint32_t width,
                                     std::uint32_t height) const;
    const std::uint8_t* Frame0() const { return m_frames[0].buffer; }

    std::uint32_t m_rawWidth = 0;
    std::uint32_t m_rawHeight = 0;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    bool m_imageSet = false;
    bool m_rgbComputed = false;
    CRefPtr<CRawImageData> m_raw;
    CRefPtr<CByteImage> m_rgb;
    // The rotated frames, one plane per frame; the raw frames are shared with saving and background
    // subtraction and are never rotated in place.
    CRefPtr<CByteImage> m_rotated;
    std::int32_t m_bytesPerSample = 1;
    std::int32_t m_angle = 0;
    std::int32_t m_encoding = eBGGR;
    bool m_sharpen = false;
    CRefPtr<CByteImage> m_work;
    bool m_encodingKnown = false;
    std::uint32_t m_frameCount = 1;
    std::vector<SFrame> m_frames;
    bool m_option2 = true;
    bool m_option1 = true;
    bool m_option3 = true;
    bool m_optionsSet = false;
};
