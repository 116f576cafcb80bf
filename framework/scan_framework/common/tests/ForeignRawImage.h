#pragma once

#include "framework/scan_framework/common/IRawImageData.h"

// Another implementation of the interface: not a CRawImageData, so nothing that needs one may take it.
class CForeignRawImage : public CRefCounted, public IRawImageData
{
public:
    const std::uint8_t* GetBuffer(std::uint32_t) const override { return nullptr; }
    std::uint8_t* GetBuffer(std::uint32_t) override { return nullptr; }
    CRefPtr<IScanlineHeader> GetHeader(std::uint32_t) const override { return {}; }
    std::uint32_t GetSize() const override { return 0; }
    std::int32_t GetPixelDataType(std::uint32_t) const override { return 1; }
    std::int32_t GetColorEncoding(std::uint32_t) const override { return 0; }
    const char* GetSourceFileName(std::uint32_t) const override { return ""; }
    std::uint32_t GetFrameCount() const override { return 1; }
    CRefPtr<IRawImageData> FindFrame(std::int32_t) const override { return {}; }
    CRefPtr<IRawImageData> GetFrame(std::uint32_t) const override { return {}; }
    CRefPtr<IRawImageData> GetNextFrame() const override { return {}; }
    std::int32_t GetFrameTag() const override { return 0; }
    std::int32_t GetFrameKey() const override { return 0; }
    void AppendFrame(const CRefPtr<IRawImageData>&) override {}
    void SetSourceFileName(const char*) override {}
    void SetBuffer(std::unique_ptr<std::uint8_t[]>, std::uint32_t) override {}
    void SetHeader(const CRefPtr<IScanlineHeader>&) override {}
    void SetSize(std::uint32_t) override {}
    void SetPixelDataType(std::int32_t) override {}
    void SetFrameFormat(std::int32_t, std::int32_t, std::int32_t) override {}
    void SetFrameTag(std::int32_t) override {}
    void SetFrameKey(std::int32_t) override {}
};
