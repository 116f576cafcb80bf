#include "framework/scan_framework/common/RawImageReaderWriter.h"

#include "device/ZoranUSB2ScanlineHeader.h"
#include "shared/platform/NativePath.h"
#include "shared/platform/ReplacementFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kFile = "RawImageReaderWriter";
constexpr std::size_t kFieldSize = 4;
constexpr const char* kNullPath = "NULL source file name";
constexpr const char* kEmptyImage = "Empty source image";
constexpr const char* kForeignImage =
    "Source image is not in the proper format (can save only CRawImageData objects)";
constexpr const char* kNoHeader = "Could not read header from file";
constexpr const char* kNoImageData = "Could not read image data from file";

[[noreturn]] void Fail(int line, const std::string& message)
{
    throw NewError<CRawImageReaderWriterError>(nullptr, kFile, line, "%s", message.c_str());
}

// The message says what failed; the cause says what the file or the system showed.
[[noreturn]] void FailBecause(int line, const std::string& message, const std::string& cause)
{
    throw NewError<CRawImageReaderWriterError>(new CError(nullptr, cause.c_str()), kFile, line, "%s",
                                               message.c_str());
}

// Call inside catch (...): a framework error becomes the cause of a new error with the message, a
// standard exception adds its own text, anything else " (...)".
CError* WrapCaught(int line, const char* message)
{
    try
    {
        throw;
    }
    catch (CError* caught)
    {
        return NewError<CError>(caught, kFile, line, "%s", message);
    }
    catch (const std::exception& caught)
    {
        return NewError<CError>(nullptr, kFile, line, "%s %s", message, caught.what());
    }
    catch (...)
    {
        return NewError<CError>(nullptr, kFile, line, "%s (...)", message);
    }
}

void PutField(std::vector<std::uint8_t>& bytes, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (unsigned shift = 0; shift < 32; shift += 8)
    {
        bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
}

std::int32_t GetField(const std::uint8_t (&bytes)[kFieldSize])
{
    return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                     std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

std::string FragmentName(const std::string& base, int fragment)
{
    return fragment == 0 ? base + ".raw" : FormatText("%s_frag_%d.raw", base.c_str(), fragment);
}

// Moves size bytes with ::read or ::write, going on after partial moves and interruptions; 0, or
// the errno value of the failure (EIO when the file ends first).
template <class Byte, class Move> int MoveAll(Move move, int descriptor, Byte* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t moved = move(descriptor, bytes + done, size - done);
        if (moved < 0 && errno == EINTR)
        {
            continue;
        }
        if (moved <= 0)
        {
            return moved < 0 ? errno : EIO;
        }
        done += static_cast<std::size_t>(moved);
    }
    return 0;
}

// A raw file open for reading. Reads never go past the bytes the file held when it was opened, so
// no size taken from the file can make a read, or an allocation checked against Left, larger than
// the file.
class CRawFileInput
{
public:
    explicit CRawFileInput(const std::string& path)
        // Not blocking: a pipe or device under a raw file's name must not hang the reader.
        : m_descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
        struct stat status = {};
        if (m_descriptor >= 0 && ::fstat(m_descriptor, &status) == 0 && S_ISREG(status.st_mode))
        {
            m_left = static_cast<std::uint64_t>(status.st_size);
        }
    }
    CRawFileInput(const CRawFileInput&) = delete;
    CRawFileInput& operator=(const CRawFileInput&) = delete;
    ~CRawFileInput()
    {
        if (m_descriptor >= 0)
        {
            ::close(m_descriptor);
        }
    }

    bool IsOpen() const { return m_descriptor >= 0; }
    std::uint64_t Left() const { return m_left; }

    // False when the file holds fewer than size bytes more or the read fails.
    bool Read(std::uint8_t* to, std::size_t size)
    {
        if (size > m_left || MoveAll(::read, m_descriptor, to, size) != 0)
        {
            return false;
        }
        m_left -= size;
        return true;
    }

    void ReadField(std::int32_t& value, const char* name)
    {
        std::uint8_t bytes[kFieldSize] = {};
        if (!Read(bytes, kFieldSize))
        {
            Fail(__LINE__, FormatText("Could not read '%s' from file", name));
        }
        value = GetField(bytes);
    }

private:
    int m_descriptor;
    std::uint64_t m_left = 0;
};

// The scanline headers of a header block of exactly size bytes.
CRefPtr<IScanlineHeader> ReadHeaderBlock(CRawFileInput& file, std::int32_t size, const std::string& path)
{
    if (size < 0 || static_cast<std::uint64_t>(size) > file.Left())
    {
        FailBecause(__LINE__, kNoHeader,
                    FormatText("File [%s] announces a header block of %d bytes and holds %llu more",
                               path.c_str(), size, static_cast<unsigned long long>(file.Left())));
    }
    if (size == 0)
    {
        // A frame written without scanline headers.
        return {};
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size));
    if (!file.Read(block.data(), block.size()))
    {
        Fail(__LINE__, kNoHeader);
    }
    CRefPtr<CZoranUSB2ScanlineHeader> header(new CZoranUSB2ScanlineHeader());
    std::uint32_t used = 0;
    try
    {
        used = header->Deserialize(block.data(), block.size());
    }
    catch (...)
    {
        throw WrapCurrentError<CRawImageReaderWriterError>(kFile, __LINE__, kNoHeader);
    }
    if (used != block.size())
    {
        FailBecause(__LINE__, kNoHeader,
                    FormatText("File [%s] has a header block of %d bytes holding %u bytes of headers",
                               path.c_str(), size, used));
    }
    return header;
}

void CheckWriteArguments(const char* path, const IRawImageData* image)
{
    if (!path)
    {
        Fail(__LINE__, kNullPath);
    }
    if (!image)
    {
        Fail(__LINE__, kEmptyImage);
    }
    if (!dynamic_cast<const CRawImageData*>(image))
    {
        Fail(__LINE__, kForeignImage);
    }
}

} // namespace

std::string CRawImageReaderWriter::StripRawExtension(const char* path)
{
    std::string base = path ? path : "";
    if (base.size() >= 4 && NativePath::EqualNoCase(base.substr(base.size() - 4), ".raw"))
    {
        base.resize(base.size() - 4);
    }
    return base;
}

CRefPtr<IRawImageData> CRawImageReaderWriter::ReadRawImage(const char* path)
{
    try
    {
        if (!path)
        {
            Fail(__LINE__, kNullPath);
        }
        const std::string base = StripRawExtension(path);
        CRefPtr<CRawImageData> image = ReadRawFile(FragmentName(base, 0).c_str());
        if (!image)
        {
            return {};
        }
        for (int fragment = 1; fragment <= kMaxFragments; ++fragment)
        {
            CRefPtr<CRawImageData> frame = ReadRawFile(FragmentName(base, fragment).c_str());
            if (!frame)
            {
                break;
            }
            image->AppendFrame(frame);
        }
        return image;
    }
    catch (...)
    {
        throw WrapCaught(__LINE__, "Error loading RAW file");
    }
}

bool CRawImageReaderWriter::WriteRawImage(const char* path, const CRefPtr<IRawImageData>& image)
{
    try
    {
        CheckWriteArguments(path, image.Get());
        const std::string base = StripRawExtension(path);
        const std::uint32_t count = image->GetFrameCount();
        for (std::uint32_t i = 0; i < count; ++i)
        {
            CRefPtr<IRawImageData> frame = image->GetFrame(i);
            if (!frame)
            {
                throw NewError<CError>(nullptr, kFile, __LINE__, "NULL RAW image %d/%d while writing.",
                                       static_cast<int>(i + 1), static_cast<int>(count));
            }
            WriteRawFile(FragmentName(base, static_cast<int>(i)).c_str(), frame);
        }
        return true;
    }
    catch (...)
    {
        throw WrapCaught(__LINE__, "Error writing RAW file");
    }
}

CRefPtr<CRawImageData> CRawImageReaderWriter::ReadRawFile(const char* path)
{
    if (!path)
    {
        Fail(__LINE__, kNullPath);
    }
    const std::string resolved = NativePath::ResolveCase(path);
    CRawFileInput file(resolved);
    if (!file.IsOpen())
    {
        return {};
    }
    CRefPtr<CRawImageData> frame(new CRawImageData());

    std::int32_t revision = 0;
    file.ReadField(revision, "Revision #");
    if (revision > kRevision)
    {
        FailBecause(__LINE__, "Unknown revision",
                    FormatText("File [%s] has revision %d; revisions up to %d are known", resolved.c_str(),
                               revision, kRevision));
    }
    std::int32_t imageSize = 0;
    std::int32_t pixelDataType = 0;
    std::int32_t colorEncoding = 0;
    std::int32_t tag = 0;
    std::int32_t key = 0;
    std::int32_t headerSize = 0;
    file.ReadField(imageSize, "Image Size");
    file.ReadField(pixelDataType, "Pixel Data Type");
    file.ReadField(colorEncoding, "Color Encoding Type");
    if (revision >= 2)
    {
        file.ReadField(tag, "Frame Tag");
        file.ReadField(key, "Frame Key");
    }
    file.ReadField(headerSize, "Header Size");
    frame->SetPixelDataType(pixelDataType);
    frame->SetFrameFormat(colorEncoding, tag, key);
    frame->SetHeader(ReadHeaderBlock(file, headerSize, resolved));

    if (revision <= 0)
    {
        FailBecause(__LINE__, "Wrong RAW file Verison.",
                    FormatText("File [%s] has revision %d", resolved.c_str(), revision));
    }
    if (imageSize < 0 || static_cast<std::uint64_t>(imageSize) > file.Left())
    {
        FailBecause(__LINE__, kNoImageData,
                    FormatText("File [%s] announces %d bytes of image data and holds %llu more",
                               resolved.c_str(), imageSize, static_cast<unsigned long long>(file.Left())));
    }
    const auto size = static_cast<std::uint32_t>(imageSize);
    auto pixels = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    if (!file.Read(pixels.get(), size))
    {
        Fail(__LINE__, kNoImageData);
    }
    frame->SetBuffer(std::move(pixels), size);
    frame->SetSourceFileName(resolved.c_str());

    // Whatever the file lacks of the marker reads as 0.
    std::uint8_t marker[kFieldSize] = {};
    file.Read(marker, std::min<std::uint64_t>(kFieldSize, file.Left()));
    if (GetField(marker) != kEndMarker)
    {
        Fail(__LINE__, "Wrong EOF marker. File not read properly.");
    }
    return frame;
}

void CRawImageReaderWriter::WriteRawFile(const char* path, const CRefPtr<IRawImageData>& frame)
{
    CheckWriteArguments(path, frame.Get());
    const std::uint32_t size = frame->GetSize();
    const std::uint8_t* pixels = frame->GetBuffer(0);
    if (size > INT32_MAX || (size > 0 && !pixels))
    {
        Fail(__LINE__, FormatText("Frame of %u bytes cannot be written to [%s]: %s", size, path,
                                  pixels ? "too large for a raw file" : "it has no pixel buffer"));
    }
    std::vector<std::uint8_t> header;
    if (CRefPtr<IScanlineHeader> headers = frame->GetHeader(0))
    {
        headers->SerializeToBuffer(header);
    }
    std::vector<std::uint8_t> head;
    PutField(head, kRevision);
    PutField(head, static_cast<std::int32_t>(size));
    PutField(head, frame->GetPixelDataType(0));
    PutField(head, frame->GetColorEncoding(0));
    PutField(head, frame->GetFrameTag());
    PutField(head, frame->GetFrameKey());
    PutField(head, static_cast<std::int32_t>(header.size()));
    head.insert(head.end(), header.begin(), header.end());
    std::vector<std::uint8_t> tail;
    PutField(tail, kEndMarker);

    // A user's file: the new version goes beside it and takes its place only once complete.
    CReplacementFile file(NativePath::Normalize(path));
    if (const int error = file.Create(); error != 0)
    {
        FailBecause(__LINE__, FormatText("Could not open destination file [%s] for writing", path),
                    std::strerror(error));
    }
    int error = MoveAll(::write, file.GetDescriptor(), head.data(), head.size());
    if (error == 0)
    {
        error = MoveAll(::write, file.GetDescriptor(), pixels, size);
    }
    if (error == 0)
    {
        error = MoveAll(::write, file.GetDescriptor(), tail.data(), tail.size());
    }
    if (error == 0)
    {
        error = file.Commit();
    }
    else
    {
        file.Discard();
    }
    if (error != 0)
    {
        FailBecause(__LINE__, FormatText("Could not write RAW file [%s]", path), std::strerror(error));
    }
}
