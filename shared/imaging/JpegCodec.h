#pragma once

// The libjpeg side of the JPEG file handler. libjpeg leaves a failing call by a non-local jump
// (setjmp/longjmp), which skips destructors: every function here keeps its state in plain structs
// and returns a status, and the handler turns the status into its errors afterwards.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

#include <jpeglib.h>

enum class EJpegStatus
{
    Ok,
    LibraryFailed,     // libjpeg raised an error (not a JPEG, damaged markers, a write that failed)
    UnsupportedColour, // CMYK, YCCK or another colour space that has no red, green and blue
    Truncated,         // the file ends before the image data does
    CorruptData,       // the entropy-coded data is damaged: the pixels would be wrong
    NoRowBuffer,       // the compressor's row buffer could not be allocated
};

// libjpeg's error manager with the jump point and what it last said.
struct SJpegErrorRecord
{
    jpeg_error_mgr manager; // first: libjpeg hands the handler a pointer to it
    std::jmp_buf jump;
    int firstWarning; // libjpeg's code of the first warning that lost image data; 0 when none
    char text[JMSG_LENGTH_MAX];
};

// Where decoded pixels go, or encoded pixels come from: three channel pointers into row 0 and the
// step between pixels, so interleaved images (one buffer, byte offsets) and planar ones (three
// planes, step 1) are the same case.
struct SJpegPixels
{
    std::uint8_t* red;
    std::uint8_t* green;
    std::uint8_t* blue;
    std::uint8_t* alpha; // set to 255 when decoding; null when the layout has none
    std::size_t pixelStep;
    std::size_t pitch;
    bool bottomUp; // the file's first row is the last row in memory
};

constexpr std::size_t kJpegBlockSize = 4096;

struct SJpegSource
{
    jpeg_source_mgr manager;
    int descriptor;
    bool startOfFile;
    bool endReached; // the file ended and an end-of-image marker stood in for the rest
    JOCTET block[kJpegBlockSize];
};

struct SJpegDestination
{
    jpeg_destination_mgr manager;
    int descriptor;
    int writeErrno; // of the write or commit that failed; 0 when none did
    JOCTET block[kJpegBlockSize];
};

struct SJpegReader
{
    jpeg_decompress_struct info;
    SJpegErrorRecord error;
    SJpegSource source;
    bool created;
};

struct SJpegWriter
{
    jpeg_compress_struct info;
    SJpegErrorRecord error;
    SJpegDestination destination;
    bool created;
};

// The upper bound of the memory libjpeg may take for one image on top of the image itself; a
// progressive file of a huge declared size fails instead of exhausting memory.
constexpr long kJpegLibraryMemoryLimit = 512L << 20;

// Creates the decompressor over the open file and reads the header. Colour files are decoded as
// red, green, blue and greyscale files as grey in all three. On success the size is in
// reader.info.image_width and image_height.
EJpegStatus JpegReadHeader(SJpegReader& reader, int descriptor);
// Decodes the image into the pixels (image_width × image_height of them).
EJpegStatus JpegReadPixels(SJpegReader& reader, const SJpegPixels& target);
void JpegDestroyReader(SJpegReader& reader);

// Encodes width × height pixels into the open file: three-component JFIF (YCbCr) at the quality,
// baseline tables, the file committed to disk at the end.
EJpegStatus JpegWriteImage(SJpegWriter& writer, int descriptor, const SJpegPixels& source,
                           std::uint32_t width, std::uint32_t height, int quality);
void JpegDestroyWriter(SJpegWriter& writer);

// The function the encoder writes the file with (::write by default; null restores it). Lets a test
// fail or stop the process at a chosen write.
using JpegWriteFunction = ssize_t (*)(int descriptor, const void* data, std::size_t size);
void JpegSetWriteFunction(JpegWriteFunction function);
