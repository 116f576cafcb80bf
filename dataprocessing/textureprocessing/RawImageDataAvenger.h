#pragma once

#include "dataprocessing/textureprocessing/DataAverager.h"
#include "dataprocessing/textureprocessing/IRawImageDataAverager.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

class IScanlineHeader;

// The frame averager of the image integrator: sums 8-bit frames in one accumulator and 16-bit
// frames in the other, and hands out their mean as a new raw image that carries the header of the
// last frame taken. Serves one thread at a time.
class ORVELLE_API CRawImageDataAvenger : public virtual CRefCounted, public IRawImageDataAverager
{
public:
    CRawImageDataAvenger() = default;
    ~CRawImageDataAvenger() override = default;

    bool AddImage(const CRefPtr<IRawImageData>& frame) override;
    void ReleaseBuffers() override;
    void Clear() override;
    CRefPtr<IRawImageData> GetAveragedImage() override;
    CRefPtr<IRawImageData> GetAveragedFloatImage() override;
    void SetTargetLevel(std::uint16_t level) override;
    void ScaleToTarget8(std::uint8_t* buffer) override;
    void ScaleToTargetFloat(float* buffer) override;

private:
    std::uint32_t GetFrameCount() const;
    void ScaleToTarget16(std::uint16_t* buffer);

    CDataAverager<std::uint8_t> m_averager8;
    CDataAverager<std::uint16_t> m_averager16;
    std::uint32_t m_pixelCount = 0;
    CRefPtr<IScanlineHeader> m_header;
    std::int32_t m_colorEncoding = 3;
    std::int32_t m_imageType = 0;
    std::int32_t m_colorId = 0;
    std::int32_t m_bytesPerSample = 1;
    std::uint16_t m_targetLevel = 0;
};
