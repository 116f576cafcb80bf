#include "shared/imaging/JpegCodec.h"

#include "shared/imaging/JpegFileHandler.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <jerror.h>
#include <unistd.h>

// Nothing in this file may own a resource through a destructor: libjpeg's error exit jumps from
// inside libjpeg back to the setjmp of the function that called it.

namespace
{
std::atomic<JpegWriteFunction> s_writeFunction{nullptr};

ssize_t WriteThrough(int descriptor, const void* data, std::size_t size)
{
    const JpegWriteFunction function = s_writeFunction.load(std::memory_order_relaxed);
    return function ? function(descriptor, data, size) : ::write(descriptor, data, size);
}

// Warnings whose image would be wrong: data missing, or entropy-coded data that did not decode.
bool LosesImageData(int code)
{
    switch (code)
    {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_HUFF_BAD_CODE:
        return true;
    default:
        return false;
    }
}

// libjpeg prints to stderr by default; the handler reports through its errors instead.
void KeepMessage(j_common_ptr common)
{
    auto* record = reinterpret_cast<SJpegErrorRecord*>(common->err);
    record->manager.format_message(common, record->text);
}

void OnJpegMessage(j_common_ptr common, int level)
{
    auto* record = reinterpret_cast<SJpegErrorRecord*>(common->err);
    if (level >= 0)
    {
        return; // trace messages
    }
    ++record->manager.num_warnings;
    if (record->firstWarning == 0 && LosesImageData(record->manager.msg_code))
    {
        record->firstWarning = record->manager.msg_code;
        KeepMessage(common);
    }
}

jpeg_error_mgr* SetUpErrors(SJpegErrorRecord& record)
{
    jpeg_error_mgr* manager = jpeg_std_error(&record.manager);
    manager->error_exit = &CJpegFileHandler::OnJpegError;
    manager->emit_message = &OnJpegMessage;
    manager->output_message = &KeepMessage;
    record.firstWarning = 0;
    record.text[0] = '\0';
    return manager;
}

// The source: the open file read in blocks; at its end an end-of-image marker stands in for the
// rest, with libjpeg's warning, as libjpeg's own file source does.
void InitSource(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<SJpegSource*>(info->src);
    source->startOfFile = true;
    source->endReached = false;
}

boolean FillInput(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<SJpegSource*>(info->src);
    ssize_t got = 0;
    do
    {
        got = ::read(source->descriptor, source->block, kJpegBlockSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
    {
        ERREXIT(info, JERR_FILE_READ);
    }
    if (got == 0)
    {
        if (source->startOfFile)
        {
            ERREXIT(info, JERR_INPUT_EMPTY);
        }
        WARNMS(info, JWRN_JPEG_EOF);
        source->endReached = true;
        source->block[0] = 0xFF;
        source->block[1] = JPEG_EOI;
        got = 2;
    }
    source->manager.next_input_byte = source->block;
    source->manager.bytes_in_buffer = static_cast<std::size_t>(got);
    source->startOfFile = false;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count)
{
    auto* source = reinterpret_cast<SJpegSource*>(info->src);
    while (count > static_cast<long>(source->manager.bytes_in_buffer))
    {
        count -= static_cast<long>(source->manager.bytes_in_buffer);
        FillInput(info);
    }
    if (count > 0)
    {
        source->manager.next_input_byte += count;
        source->manager.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

void TermSource(j_decompress_ptr)
{
}

// The destination: full blocks are written as they fill, the rest at the end, then the file is
// committed to disk. A short write or a failed commit is libjpeg's file-write error.
bool WriteAll(SJpegDestination& destination, const JOCTET* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t done = WriteThrough(destination.descriptor, data, size);
        if (done < 0 && errno == EINTR)
        {
            continue;
        }
        if (done <= 0)
        {
            destination.writeErrno = done < 0 ? errno : ENOSPC;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

void InitDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<SJpegDestination*>(info->dest);
    destination->manager.next_output_byte = destination->block;
    destination->manager.free_in_buffer = kJpegBlockSize;
}

boolean EmptyOutput(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<SJpegDestination*>(info->dest);
    if (!WriteAll(*destination, destination->block, kJpegBlockSize))
    {
        ERREXIT(info, JERR_FILE_WRITE);
    }
    destination->manager.next_output_byte = destination->block;
    destination->manager.free_in_buffer = kJpegBlockSize;
    return TRUE;
}

void TermDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<SJpegDestination*>(info->dest);
    const std::size_t rest = kJpegBlockSize - destination->manager.free_in_buffer;
    if (!WriteAll(*destination, destination->block, rest))
    {
        ERREXIT(info, JERR_FILE_WRITE);
    }
    if (::fsync(destination->descriptor) != 0 && errno != EINVAL && errno != EROFS)
    {
        destination->writeErrno = errno;
        ERREXIT(info, JERR_FILE_WRITE);
    }
}

bool HasRedGreenBlue(J_COLOR_SPACE space)
{
    return space == JCS_GRAYSCALE || space == JCS_YCbCr || space == JCS_RGB;
}

EJpegStatus DecodeOutcome(const SJpegReader& reader)
{
    if (reader.source.endReached)
    {
        return EJpegStatus::Truncated;
    }
    return reader.error.firstWarning != 0 ? EJpegStatus::CorruptData : EJpegStatus::Ok;
}
} // namespace

EJpegStatus JpegReadHeader(SJpegReader& reader, int descriptor)
{
    reader.created = false;
    reader.info.err = SetUpErrors(reader.error);
    if (setjmp(reader.error.jump))
    {
        return EJpegStatus::LibraryFailed;
    }
    jpeg_create_decompress(&reader.info);
    reader.created = true;
    reader.info.mem->max_memory_to_use = kJpegLibraryMemoryLimit;

    reader.source.descriptor = descriptor;
    reader.source.manager.init_source = &InitSource;
    reader.source.manager.fill_input_buffer = &FillInput;
    reader.source.manager.skip_input_data = &SkipInput;
    reader.source.manager.resync_to_restart = &jpeg_resync_to_restart;
    reader.source.manager.term_source = &TermSource;
    reader.source.manager.bytes_in_buffer = 0;
    reader.source.manager.next_input_byte = nullptr;
    reader.info.src = &reader.source.manager;

    jpeg_read_header(&reader.info, TRUE);
    if (!HasRedGreenBlue(reader.info.jpeg_color_space))
    {
        return EJpegStatus::UnsupportedColour;
    }
    // Greyscale comes out as grey in red, green and blue alike.
    reader.info.out_color_space = JCS_RGB;
    return reader.source.endReached ? EJpegStatus::Truncated : EJpegStatus::Ok;
}

EJpegStatus JpegReadPixels(SJpegReader& reader, const SJpegPixels& target)
{
    if (setjmp(reader.error.jump))
    {
        return EJpegStatus::LibraryFailed;
    }
    jpeg_decompress_struct& info = reader.info;
    jpeg_start_decompress(&info);
    // Freed with the decompressor, so a jump out of libjpeg leaks nothing.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * 3, 1);
    const std::size_t width = info.output_width;
    const std::size_t height = info.output_height;
    while (info.output_scanline < info.output_height)
    {
        const std::size_t line = info.output_scanline;
        jpeg_read_scanlines(&info, row, 1);
        const std::size_t offset = (target.bottomUp ? height - 1 - line : line) * target.pitch;
        const JSAMPLE* in = row[0];
        std::uint8_t* red = target.red + offset;
        std::uint8_t* green = target.green + offset;
        std::uint8_t* blue = target.blue + offset;
        for (std::size_t x = 0; x < width; ++x, in += 3)
        {
            const std::size_t at = x * target.pixelStep;
            red[at] = in[0];
            green[at] = in[1];
            blue[at] = in[2];
        }
        if (target.alpha)
        {
            std::uint8_t* alpha = target.alpha + offset;
            for (std::size_t x = 0; x < width; ++x)
            {
                alpha[x * target.pixelStep] = 255;
            }
        }
    }
    jpeg_finish_decompress(&info);
    return DecodeOutcome(reader);
}

void JpegDestroyReader(SJpegReader& reader)
{
    if (reader.created)
    {
        jpeg_destroy_decompress(&reader.info);
        reader.created = false;
    }
}

EJpegStatus JpegWriteImage(SJpegWriter& writer, int descriptor, const SJpegPixels& source,
                           std::uint32_t width, std::uint32_t height, int quality)
{
    writer.created = false;
    writer.info.err = SetUpErrors(writer.error);
    // Set before the jump point and only read after a jump: volatile keeps its last value.
    volatile bool allocatingRow = false;
    if (setjmp(writer.error.jump))
    {
        return allocatingRow ? EJpegStatus::NoRowBuffer : EJpegStatus::LibraryFailed;
    }
    jpeg_compress_struct& info = writer.info;
    jpeg_create_compress(&info);
    writer.created = true;

    writer.destination.descriptor = descriptor;
    writer.destination.writeErrno = 0;
    writer.destination.manager.init_destination = &InitDestination;
    writer.destination.manager.empty_output_buffer = &EmptyOutput;
    writer.destination.manager.term_destination = &TermDestination;
    info.dest = &writer.destination.manager;

    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);

    // Started first: it refuses an empty or oversized image before the row is sized by it.
    jpeg_start_compress(&info, TRUE);
    allocatingRow = true;
    JSAMPARRAY row =
        (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, width * 3, 1);
    allocatingRow = false;
    while (info.next_scanline < info.image_height)
    {
        const std::size_t line = info.next_scanline;
        const std::size_t offset = (source.bottomUp ? height - 1 - line : line) * source.pitch;
        const std::uint8_t* red = source.red + offset;
        const std::uint8_t* green = source.green + offset;
        const std::uint8_t* blue = source.blue + offset;
        JSAMPLE* out = row[0];
        for (std::size_t x = 0; x < width; ++x, out += 3)
        {
            const std::size_t at = x * source.pixelStep;
            out[0] = red[at];
            out[1] = green[at];
            out[2] = blue[at];
        }
        jpeg_write_scanlines(&info, row, 1);
    }
    jpeg_finish_compress(&info);
    return EJpegStatus::Ok;
}

void JpegDestroyWriter(SJpegWriter& writer)
{
    if (writer.created)
    {
        jpeg_destroy_compress(&writer.info);
        writer.created = false;
    }
}

void JpegSetWriteFunction(JpegWriteFunction function)
{
    s_writeFunction.store(function, std::memory_order_relaxed);
}
