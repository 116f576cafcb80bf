#pragma once

#include "framework/scan_framework/common/IRawImageReaderWriter.h"
#include "framework/scan_framework/common/RawImageData.h"

#include <cstdint>
#include <string>

ORVELLE_DECLARE_ERROR(CRawImageReaderWriterError, IRawImageReaderWriterError);

// The raw image files of the scan engine. A raw file is, in 32-bit little-endian fields: revision
// (1 or 2; 2 is written), image size n, pixel data type, colour encoding, frame tag and frame key
// (revision 2 only), header size h, the scanline headers as they serialise themselves (h bytes), the
// n bytes of pixel data and the end marker 0xCACA. Every size read is checked against what the file
// still holds before anything is allocated for it. Keeps no state between calls.
class CRawImageReaderWriter : public IRawImageReaderWriter, public virtual CRefCounted
{
public:
    static constexpr std::int32_t kRevision = 2;
    static constexpr std::int32_t kEndMarker = 0xCACA;
    // Fragments read behind frame 0; writing has no such limit.
    static constexpr int kMaxFragments = 15;

    CRawImageReaderWriter() = default;

    CRefPtr<IRawImageData> ReadRawImage(const char* path) override;
    bool WriteRawImage(const char* path, const CRefPtr<IRawImageData>& image) override;

    // One file to one frame; empty when the file cannot be opened. A name that differs from the
    // file's only in case finds it. Raises CRawImageReaderWriterError.
    static CRefPtr<CRawImageData> ReadRawFile(const char* path);
    // One frame to one file, through a temporary file that replaces the target once complete.
    static void WriteRawFile(const char* path, const CRefPtr<IRawImageData>& frame);
    // The path without a trailing ".raw" in any letter case.
    static std::string StripRawExtension(const char* path);
};
