#pragma once

#include "compat/Export.h"
#include "device/IScanlineHeader.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>
#include <memory>

// A raw camera image: undemosaiced pixel data with the scanline headers the device sent with it.
// The object is frame 0; further frames are chained behind it. Getters that take a frame number
// (0 = this frame) answer for that frame of the chain.
class ORVELLE_API IRawImageData : public virtual IRefCounted
{
public:
    // What the code getters give for a frame that does not exist.
    static constexpr std::int32_t kNoFrame = 0xFFFF;
    // The source file name holds at most this many bytes with its terminator.
    static constexpr std::size_t kSourceFileNameSize = 512;

    // Null when the frame does not exist or has no buffer.
    virtual const std::uint8_t* GetBuffer(std::uint32_t frame) const = 0;
    virtual std::uint8_t* GetBuffer(std::uint32_t frame) = 0;
    virtual CRefPtr<IScanlineHeader> GetHeader(std::uint32_t frame) const = 0;
    // Bytes of pixel data of this frame.
    virtual std::uint32_t GetSize() const = 0;
    // The sample code: 1 for 8-bit samples, 2 for 16-bit.
    virtual std::int32_t GetPixelDataType(std::uint32_t frame) const = 0;
    virtual std::int32_t GetColorEncoding(std::uint32_t frame) const = 0;
    // Empty unless the frame was read from a file; null when the frame does not exist.
    virtual const char* GetSourceFileName(std::uint32_t frame) const = 0;
    virtual std::uint32_t GetFrameCount() const = 0;
    // This frame when its key matches, else the first chained frame whose key does.
    virtual CRefPtr<IRawImageData> FindFrame(std::int32_t key) const = 0;
    // Empty when the chain is shorter.
    virtual CRefPtr<IRawImageData> GetFrame(std::uint32_t frame) const = 0;
    virtual CRefPtr<IRawImageData> GetNextFrame() const = 0;
    // The capture code stores the image type as the tag and the colour id as the key.
    virtual std::int32_t GetFrameTag() const = 0;
    virtual std::int32_t GetFrameKey() const = 0;
    // Appends the frame, with any chain behind it, at the end of this chain.
    virtual void AppendFrame(const CRefPtr<IRawImageData>& frame) = 0;
    virtual void SetSourceFileName(const char* name) = 0;
    // The frame takes the buffer of size bytes; the data size becomes size.
    virtual void SetBuffer(std::unique_ptr<std::uint8_t[]> buffer, std::uint32_t size) = 0;
    virtual void SetHeader(const CRefPtr<IScanlineHeader>& header) = 0;
    // The data size; never more than the buffer holds.
    virtual void SetSize(std::uint32_t size) = 0;
    virtual void SetPixelDataType(std::int32_t type) = 0;
    virtual void SetFrameFormat(std::int32_t colorEncoding, std::int32_t tag, std::int32_t key) = 0;
    virtual void SetFrameTag(std::int32_t tag) = 0;
    virtual void SetFrameKey(std::int32_t key) = 0;
};
