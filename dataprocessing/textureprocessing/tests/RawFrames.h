#pragma once

// Raw camera frames for the tests: a header of the given size and a buffer of the given samples.

#include "device/ZoranUSB2ScanlineHeader.h"
#include "framework/scan_framework/common/RawImageData.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

struct SRawFrame
{
    std::vector<std::uint16_t> samples;
    std::uint16_t rows = 1;
    // 0: one row of all the samples.
    std::uint16_t columns = 0;
    std::int32_t bytesPerSample = 1;
    std::int32_t colorEncoding = 3;
    std::int32_t imageType = 0;
    std::int32_t colorId = 0;
};

inline CRefPtr<IScanlineHeader> NewHeader(std::uint16_t rows, std::uint16_t columns)
{
    CRefPtr<CZoranUSB2ScanlineHeader> header(new CZoranUSB2ScanlineHeader());
    const std::vector<std::uint8_t> record(IScanlineHeader::kSubFrameSize, 0);
    header->Populate(record.data(), record.size());
    header->SetSubFrameCount(1);
    header->SetRowsToSend(rows, 0);
    header->SetColumnsToSend(columns, 0);
    return header;
}

inline CRefPtr<CRawImageData> NewRawFrame(const SRawFrame& shape)
{
    CRefPtr<CRawImageData> frame(new CRawImageData());
    const std::uint16_t columns =
        shape.columns ? shape.columns : static_cast<std::uint16_t>(shape.samples.size() / shape.rows);
    frame->SetHeader(NewHeader(shape.rows, columns));
    const std::size_t bytes = shape.samples.size() * static_cast<std::size_t>(shape.bytesPerSample);
    auto buffer = std::make_unique<std::uint8_t[]>(bytes);
    for (std::size_t i = 0; i < shape.samples.size(); ++i)
    {
        if (shape.bytesPerSample == 2)
        {
            const std::uint16_t sample = shape.samples[i];
            std::memcpy(buffer.get() + 2 * i, &sample, 2);
        }
        else
        {
            buffer[i] = static_cast<std::uint8_t>(shape.samples[i]);
        }
    }
    frame->SetBuffer(std::move(buffer), static_cast<std::uint32_t>(bytes));
    frame->SetPixelDataType(shape.bytesPerSample);
    frame->SetFrameFormat(shape.colorEncoding, shape.imageType, shape.colorId);
    return frame;
}

// The samples of frame 0 of a raw image, read with its own sample width.
inline std::vector<std::uint16_t> SamplesOf(const IRawImageData& raw)
{
    const std::uint8_t* bytes = raw.GetBuffer(0);
    const std::int32_t width = raw.GetPixelDataType(0);
    std::vector<std::uint16_t> samples(raw.GetSize() / width);
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        if (width == 2)
        {
            std::memcpy(&samples[i], bytes + 2 * i, 2);
        }
        else
        {
            samples[i] = bytes[i];
        }
    }
    return samples;
}
