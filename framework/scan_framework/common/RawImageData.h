#pragma once

#include "framework/scan_framework/common/IBufferLender.h"
#include "framework/scan_framework/common/IRawImageData.h"
#include "shared/system/Error.h"

#include <string>

ORVELLE_DECLARE_ERROR(CRawImageDataError, CError);

// One frame of a raw image and the chain behind it. A frame owns its buffer, or, when the device
// layer built it over a lent buffer, gives that buffer back to the lender exactly once: when the
// buffer is replaced or when the frame goes. A frame is filled by one thread and then only read.
class CRawImageData : public IRawImageData, public virtual CRefCounted
{
public:
    // No buffer, size 0, pixel data type 1, colour encoding 0, tag and key 0, no chained frame.
    CRawImageData();
    // A frame over a buffer lent by the device layer. Without a lender the buffer is not taken,
    // since nothing could give it back; the failure is logged.
    CRawImageData(std::uint8_t* lentBuffer, const CRefPtr<IScanlineHeader>& header, std::uint32_t size,
                  std::int32_t pixelDataType, std::int32_t colorEncoding,
                  const CRefPtr<IBufferLender>& lender, std::uint32_t cookie);
    ~CRawImageData() override;

    const std::uint8_t* GetBuffer(std::uint32_t frame) const override;
    std::uint8_t* GetBuffer(std::uint32_t frame) override;
    CRefPtr<IScanlineHeader> GetHeader(std::uint32_t frame) const override;
    std::uint32_t GetSize() const override;
    std::int32_t GetPixelDataType(std::uint32_t frame) const override;
    std::int32_t GetColorEncoding(std::uint32_t frame) const override;
    const char* GetSourceFileName(std::uint32_t frame) const override;
    std::uint32_t GetFrameCount() const override;
    CRefPtr<IRawImageData> FindFrame(std::int32_t key) const override;
    CRefPtr<IRawImageData> GetFrame(std::uint32_t frame) const override;
    CRefPtr<IRawImageData> GetNextFrame() const override;
    std::int32_t GetFrameTag() const override;
    std::int32_t GetFrameKey() const override;
    void AppendFrame(const CRefPtr<IRawImageData>& frame) override;
    void SetSourceFileName(const char* name) override;
    void SetBuffer(std::unique_ptr<std::uint8_t[]> buffer, std::uint32_t size) override;
    void SetHeader(const CRefPtr<IScanlineHeader>& header) override;
    void SetSize(std::uint32_t size) override;
    void SetPixelDataType(std::int32_t type) override;
    void SetFrameFormat(std::int32_t colorEncoding, std::int32_t tag, std::int32_t key) override;
    void SetFrameTag(std::int32_t tag) override;
    void SetFrameKey(std::int32_t key) override;

private:
    // Frame number n of the chain, or null.
    const CRawImageData* FrameAt(std::uint32_t frame) const;
    CRawImageData* FrameAt(std::uint32_t frame);
    CRefPtr<IRawImageData> NewReference() const;
    // Lets go of the buffer: frees an owned one, hands a lent one back.
    void DropBuffer() noexcept;

    std::uint8_t* m_buffer = nullptr;
    std::unique_ptr<std::uint8_t[]> m_ownedBuffer;
    // Bytes the buffer holds; the data size never exceeds it while there is a buffer.
    std::uint32_t m_capacity = 0;
    CRefPtr<IScanlineHeader> m_header;
    std::uint32_t m_size = 0;
    std::int32_t m_pixelDataType = 1;
    std::int32_t m_colorEncoding = 0;
    std::string m_sourceFileName;
    CRefPtr<IBufferLender> m_lender;
    std::uint32_t m_cookie = 0;
    CRefPtr<CRawImageData> m_next;
    std::int32_t m_frameTag = 0;
    std::int32_t m_frameKey = 0;
};
