#include "framework/scan_framework/common/RawImageReaderWriter.h"

#include "device/ZoranUSB2ScanlineHeader.h"
#include "framework/scan_framework/common/tests/ForeignRawImage.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// The bytes of a raw file, built field by field as the tests need them, good or broken.
class CRawFileBytes
{
public:
    CRawFileBytes& Field(std::int32_t value)
    {
        const auto bits = static_cast<std::uint32_t>(value);
        for (unsigned shift = 0; shift < 32; shift += 8)
        {
            m_bytes.push_back(static_cast<char>(bits >> shift));
        }
        return *this;
    }
    CRawFileBytes& Bytes(const std::string& bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    const std::string& Get() const { return m_bytes; }

private:
    std::string m_bytes;
};

// A header set of one sub-frame with a recognisable sequence number.
CRefPtr<IScanlineHeader> NewHeader(std::uint32_t sequence)
{
    CRefPtr<CZoranUSB2ScanlineHeader> header(new CZoranUSB2ScanlineHeader());
    const std::vector<std::uint8_t> record(IScanlineHeader::kSubFrameSize, 0);
    header->Populate(record.data(), record.size());
    header->SetSubFrameCount(1);
    header->SetSequenceNumber(sequence, 0);
    header->SetRowsToSend(2, 0);
    header->SetColumnsToSend(3, 0);
    return header;
}

std::string HeaderBytes(const IScanlineHeader& header)
{
    std::vector<std::uint8_t> bytes;
    header.SerializeToBuffer(bytes);
    return std::string(bytes.begin(), bytes.end());
}

std::string PixelBytes(const IRawImageData& frame)
{
    const auto* pixels = reinterpret_cast<const char*>(frame.GetBuffer(0));
    return pixels ? std::string(pixels, frame.GetSize()) : std::string();
}

// Frame i of the test images: its own pixels, sample code, encoding, tag, key and headers.
CRefPtr<CRawImageData> NewFrame(int i, std::uint32_t size = 6)
{
    CRefPtr<CRawImageData> frame(new CRawImageData());
    auto pixels = std::make_unique<std::uint8_t[]>(size);
    for (std::uint32_t b = 0; b < size; ++b)
    {
        pixels[b] = static_cast<std::uint8_t>(17 * i + 3 * b);
    }
    frame->SetBuffer(std::move(pixels), size);
    frame->SetPixelDataType(1 + i % 2);
    frame->SetFrameFormat(3 + i, 100 + i, -i);
    frame->SetHeader(NewHeader(1000 + static_cast<std::uint32_t>(i)));
    return frame;
}

CRefPtr<CRawImageData> NewImage(int frames)
{
    CRefPtr<CRawImageData> image = NewFrame(0);
    for (int i = 1; i < frames; ++i)
    {
        image->AppendFrame(NewFrame(i));
    }
    return image;
}

// The file the writer makes of NewFrame(0): every field in its place.
CRawFileBytes GoodFileBytes()
{
    const CRefPtr<CRawImageData> frame = NewFrame(0);
    const std::string header = HeaderBytes(*frame->GetHeader(0));
    CRawFileBytes bytes;
    bytes.Field(2).Field(6).Field(1).Field(3).Field(100).Field(0).Field(
        static_cast<std::int32_t>(header.size()));
    bytes.Bytes(header).Bytes(PixelBytes(*frame)).Field(0xCACA);
    return bytes;
}

class RawImageReaderWriterTest : public ::testing::Test
{
protected:
    std::vector<std::string> ReadErrors(const std::string& path)
    {
        return ORVELLE_ERROR_CHAIN(m_files->ReadRawImage(path.c_str()));
    }

    void ExpectSameFrames(const IRawImageData& expected, const IRawImageData& actual)
    {
        ASSERT_EQ(expected.GetFrameCount(), actual.GetFrameCount());
        for (std::uint32_t i = 0; i < expected.GetFrameCount(); ++i)
        {
            const CRefPtr<IRawImageData> want = expected.GetFrame(i);
            const CRefPtr<IRawImageData> got = actual.GetFrame(i);
            EXPECT_EQ(PixelBytes(*want), PixelBytes(*got)) << i;
            EXPECT_EQ(want->GetPixelDataType(0), got->GetPixelDataType(0)) << i;
            EXPECT_EQ(want->GetColorEncoding(0), got->GetColorEncoding(0)) << i;
            EXPECT_EQ(want->GetFrameTag(), got->GetFrameTag()) << i;
            EXPECT_EQ(want->GetFrameKey(), got->GetFrameKey()) << i;
            ASSERT_TRUE(got->GetHeader(0)) << i;
            EXPECT_EQ(HeaderBytes(*want->GetHeader(0)), HeaderBytes(*got->GetHeader(0))) << i;
        }
    }

    CScratchFolder m_folder;
    CRefPtr<CRawImageReaderWriter> m_files{new CRawImageReaderWriter()};
};

TEST_F(RawImageReaderWriterTest, AFrameIsWrittenFieldByFieldInFileOrder)
{
    ASSERT_TRUE(m_files->WriteRawImage((m_folder / "scan.raw").c_str(), NewFrame(0)));

    EXPECT_EQ(GoodFileBytes().Get(), ReadFileBytes(m_folder / "scan.raw"));
    EXPECT_EQ(std::vector<std::string>{"scan.raw"}, NamesIn(m_folder.Path()));
}

TEST_F(RawImageReaderWriterTest, AChainIsWrittenAsFragmentsAndReadBackWhole)
{
    const CRefPtr<CRawImageData> image = NewImage(3);
    // The extension is optional and its case does not matter.
    ASSERT_TRUE(m_files->WriteRawImage((m_folder / "scan").c_str(), image));
    EXPECT_EQ((std::vector<std::string>{"scan.raw", "scan_frag_1.raw", "scan_frag_2.raw"}),
              NamesIn(m_folder.Path()));

    const CRefPtr<IRawImageData> read = m_files->ReadRawImage((m_folder / "scan.RAW").c_str());

    ASSERT_TRUE(read);
    ExpectSameFrames(*image, *read);
    EXPECT_EQ(m_folder / "scan.raw", read->GetSourceFileName(0));
    EXPECT_EQ(m_folder / "scan_frag_2.raw", read->GetSourceFileName(2));
}

TEST_F(RawImageReaderWriterTest, ARevisionOneFileReadsWithoutTagAndKeyAndIsWrittenAsRevisionTwo)
{
    const CRefPtr<CRawImageData> frame = NewFrame(0);
    const std::string header = HeaderBytes(*frame->GetHeader(0));
    CRawFileBytes bytes;
    bytes.Field(1).Field(6).Field(1).Field(3).Field(static_cast<std::int32_t>(header.size()));
    bytes.Bytes(header).Bytes(PixelBytes(*frame)).Field(0xCACA);
    WriteFileBytes(m_folder / "old.raw", bytes.Get());

    const CRefPtr<IRawImageData> read = m_files->ReadRawImage((m_folder / "old.raw").c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(0, read->GetFrameTag());
    EXPECT_EQ(0, read->GetFrameKey());
    EXPECT_EQ(PixelBytes(*frame), PixelBytes(*read));

    ASSERT_TRUE(m_files->WriteRawImage((m_folder / "new.raw").c_str(), read));
    const std::string written = ReadFileBytes(m_folder / "new.raw");
    EXPECT_EQ(bytes.Get().size() + 8, written.size());
    EXPECT_EQ(2, written[0]);
}

TEST_F(RawImageReaderWriterTest, FragmentsEndAtTheFirstMissingOneAndAtFifteen)
{
    ASSERT_TRUE(m_files->WriteRawImage((m_folder / "many.raw").c_str(), NewImage(20)));
    EXPECT_EQ(20u, NamesIn(m_folder.Path()).size());
    const CRefPtr<IRawImageData> many = m_files->ReadRawImage((m_folder / "many.raw").c_str());
    ASSERT_TRUE(many);
    EXPECT_EQ(16u, many->GetFrameCount());

    ASSERT_TRUE(m_files->WriteRawImage((m_folder / "gap.raw").c_str(), NewImage(4)));
    ASSERT_EQ(0, ::unlink((m_folder / "gap_frag_2.raw").c_str()));
    const CRefPtr<IRawImageData> gap = m_files->ReadRawImage((m_folder / "gap.raw").c_str());
    ASSERT_TRUE(gap);
    EXPECT_EQ(2u, gap->GetFrameCount());
}

TEST_F(RawImageReaderWriterTest, FilesAreFoundWhateverTheCaseOfTheirNames)
{
    ASSERT_TRUE(m_files->WriteRawImage((m_folder / "SCAN.raw").c_str(), NewImage(2)));

    const CRefPtr<IRawImageData> read = m_files->ReadRawImage((m_folder / "scan.raw").c_str());

    ASSERT_TRUE(read);
    EXPECT_EQ(2u, read->GetFrameCount());
}

TEST_F(RawImageReaderWriterTest, ABaseNameWithoutFilesGivesNothingAndRaisesNothing)
{
    EXPECT_FALSE(m_files->ReadRawImage((m_folder / "none.raw").c_str()));
    EXPECT_FALSE(m_files->ReadRawImage((m_folder / "missing/none").c_str()));
    EXPECT_FALSE(CRawImageReaderWriter::ReadRawFile((m_folder / "none.raw").c_str()));
}

TEST(RawImageReaderWriterNames, OnlyATrailingRawExtensionIsCut)
{
    const std::pair<const char*, const char*> cases[] = {
        {"scan.raw", "scan"}, {"scan.RaW", "scan"},       {"scan", "scan"},       {".raw", ""},
        {"raw", "raw"},       {"a.raw.jpg", "a.raw.jpg"}, {"a.raw.raw", "a.raw"},
    };
    for (const auto& [path, base] : cases)
    {
        EXPECT_EQ(base, CRawImageReaderWriter::StripRawExtension(path)) << path;
    }
    // Long paths are kept whole: a cut path would name another file.
    const std::string longPath = std::string(400, 'x') + ".raw";
    EXPECT_EQ(std::string(400, 'x'), CRawImageReaderWriter::StripRawExtension(longPath.c_str()));
}

// A broken file, the message it must fail with (the cause of "Error loading RAW file") and why.
struct SBrokenFile
{
    const char* what;
    std::string bytes;
    const char* message;
};

std::vector<SBrokenFile> BrokenFiles()
{
    const std::string good = GoodFileBytes().Get();
    const std::string header = good.substr(28, 164);
    const std::string pixels = good.substr(28 + 164, 6);
    // The fields of a good file up to the header size, with one changed.
    auto fields = [](std::int32_t revision, std::int32_t imageSize, std::int32_t headerSize)
    {
        CRawFileBytes bytes;
        bytes.Field(revision).Field(imageSize).Field(1).Field(3);
        if (revision >= 2)
        {
            bytes.Field(100).Field(0);
        }
        return bytes.Field(headerSize);
    };
    const char* kVersion = "Wrong RAW file Verison.";
    const char* kHeader = "Could not read header from file";
    const char* kImage = "Could not read image data from file";
    const char* kMarker = "Wrong EOF marker. File not read properly.";
    return {
        {"empty", "", "Could not read 'Revision #' from file"},
        {"revision only", good.substr(0, 4), "Could not read 'Image Size' from file"},
        {"ends in image size", good.substr(0, 6), "Could not read 'Image Size' from file"},
        {"no pixel data type", good.substr(0, 8), "Could not read 'Pixel Data Type' from file"},
        {"no colour encoding", good.substr(0, 12), "Could not read 'Color Encoding Type' from file"},
        {"no frame tag", good.substr(0, 16), "Could not read 'Frame Tag' from file"},
        {"no frame key", good.substr(0, 20), "Could not read 'Frame Key' from file"},
        {"no header size", good.substr(0, 24), "Could not read 'Header Size' from file"},
        {"revision 3", fields(3, 6, 164).Bytes(header).Bytes(pixels).Field(0xCACA).Get(), "Unknown revision"},
        {"revision 0", fields(0, 6, 164).Bytes(header).Bytes(pixels).Field(0xCACA).Get(), kVersion},
        {"revision -1", fields(-1, 6, 164).Bytes(header).Bytes(pixels).Field(0xCACA).Get(), kVersion},
        // The header block is read before the revision is found wrong.
        {"revision 0, header cut", fields(0, 6, 164).Bytes(header.substr(0, 100)).Get(), kHeader},
        {"header cut", good.substr(0, 28 + 100), kHeader},
        {"header size negative", fields(2, 6, -4).Bytes(header).Bytes(pixels).Field(0xCACA).Get(), kHeader},
        {"header size past the end", fields(2, 6, 0x7FFFFFFF).Bytes(header).Get(), kHeader},
        {"header count 2", fields(2, 6, 324).Field(2).Bytes(header.substr(4)).Bytes(header.substr(4)).Get(),
         kHeader},
        {"header block larger than its headers",
         fields(2, 6, 168).Bytes(header).Field(0).Bytes(pixels).Field(0xCACA).Get(), kHeader},
        {"header count past the block", fields(2, 6, 4).Field(1).Bytes(pixels).Field(0xCACA).Get(), kHeader},
        {"image size past the end", fields(2, 100, 164).Bytes(header).Bytes(pixels).Field(0xCACA).Get(),
         kImage},
        {"image size negative", fields(2, -1, 164).Bytes(header).Bytes(pixels).Field(0xCACA).Get(), kImage},
        {"image size huge", fields(2, 0x7FFFFFFF, 164).Bytes(header).Bytes(pixels).Get(), kImage},
        {"ends after the pixels", good.substr(0, good.size() - 4), kMarker},
        {"wrong marker", fields(2, 6, 164).Bytes(header).Bytes(pixels).Field(0xCACB).Get(), kMarker},
        {"marker cut to its high bytes", good.substr(0, good.size() - 4) + std::string("\0\0", 2), kMarker},
    };
}

TEST_F(RawImageReaderWriterTest, BrokenFilesFailWithWhatIsWrong)
{
    for (const SBrokenFile& broken : BrokenFiles())
    {
        WriteFileBytes(m_folder / "broken.raw", broken.bytes);

        const std::vector<std::string> errors = ReadErrors(m_folder / "broken.raw");

        ASSERT_GE(errors.size(), 2u) << broken.what;
        EXPECT_EQ("Error loading RAW file", errors[0]) << broken.what;
        EXPECT_EQ(broken.message, errors[1]) << broken.what;
    }
}

TEST_F(RawImageReaderWriterTest, SizesLargerThanTheFileAllocateNothing)
{
    for (const SBrokenFile& broken : BrokenFiles())
    {
        WriteFileBytes(m_folder / "broken.raw", broken.bytes);
        // Far less than the 2 GiB the largest counts announce.
        const int result =
            RunWithAddressSpaceCap(64u << 20,
                                   [&]
                                   {
                                       const std::vector<std::string> errors =
                                           ReadErrors(m_folder / "broken.raw");
                                       return errors.size() >= 2 && errors[1] == broken.message ? 0 : 1;
                                   });
        if (result == kNoAddressSpaceFigure)
        {
            GTEST_SKIP() << "/proc does not tell the address space in use";
        }
        EXPECT_EQ(0, result) << broken.what;
    }
}

TEST_F(RawImageReaderWriterTest, AFragmentThatIsBrokenFailsTheWholeRead)
{
    ASSERT_TRUE(m_files->WriteRawImage((m_folder / "scan.raw").c_str(), NewImage(3)));
    WriteFileBytes(m_folder / "scan_frag_2.raw", GoodFileBytes().Get().substr(0, 30));

    const std::vector<std::string> errors = ReadErrors(m_folder / "scan.raw");

    ASSERT_EQ(3u, errors.size());
    EXPECT_EQ("Error loading RAW file", errors[0]);
    EXPECT_EQ("Could not read header from file", errors[1]);
}

TEST_F(RawImageReaderWriterTest, WritesThatCannotBeMadeSayWhy)
{
    const CRefPtr<CRawImageData> sizeWithoutPixels(new CRawImageData());
    sizeWithoutPixels->SetSize(10);
    const std::string path = m_folder / "scan.raw";
    const std::string noFolder = m_folder / "missing/scan.raw";
    struct SCase
    {
        const char* path;
        CRefPtr<IRawImageData> image;
        std::string message;
    };
    const SCase cases[] = {
        {nullptr, NewFrame(0), "NULL source file name"},
        {path.c_str(), nullptr, "Empty source image"},
        {path.c_str(), new CForeignRawImage(),
         "Source image is not in the proper format (can save only CRawImageData objects)"},
        {noFolder.c_str(), NewFrame(0), "Could not open destination file [" + noFolder + "] for writing"},
        {path.c_str(), sizeWithoutPixels,
         "Frame of 10 bytes cannot be written to [" + path + "]: it has no pixel buffer"},
    };
    for (const SCase& c : cases)
    {
        const std::vector<std::string> errors = ORVELLE_ERROR_CHAIN(m_files->WriteRawImage(c.path, c.image));

        ASSERT_GE(errors.size(), 2u) << c.message;
        EXPECT_EQ("Error writing RAW file", errors[0]);
        EXPECT_EQ(c.message, errors[1]);
    }
    EXPECT_TRUE(NamesIn(m_folder.Path()).empty());
    EXPECT_EQ((std::vector<std::string>{"Error loading RAW file", "NULL source file name"}),
              ORVELLE_ERROR_CHAIN(m_files->ReadRawImage(nullptr)));
}

TEST_F(RawImageReaderWriterTest, AWriteThatRunsOutOfSpaceKeepsTheEarlierFile)
{
    const std::string path = m_folder / "scan.raw";
    ASSERT_TRUE(m_files->WriteRawImage(path.c_str(), NewFrame(0)));
    const std::string earlier = ReadFileBytes(path);
    const CRefPtr<CRawImageData> larger = NewFrame(1, 64 * 1024);

    const int result =
        RunWithFileSizeLimit(16 * 1024,
                             [&]
                             {
                                 const std::vector<std::string> errors =
                                     ORVELLE_ERROR_CHAIN(m_files->WriteRawImage(path.c_str(), larger));
                                 return errors.size() == 3 && errors[0] == "Error writing RAW file" &&
                                                errors[1] == "Could not write RAW file [" + path + "]"
                                            ? 0
                                            : 1;
                             });

    EXPECT_EQ(0, result) << "1: the write succeeded or failed with another error";
    EXPECT_EQ(earlier, ReadFileBytes(path));
    EXPECT_EQ(std::vector<std::string>{"scan.raw"}, NamesIn(m_folder.Path())) << "no temporary file is left";
    // With room again the write goes through.
    ASSERT_TRUE(m_files->WriteRawImage(path.c_str(), larger));
    const CRefPtr<IRawImageData> read = m_files->ReadRawImage(path.c_str());
    ASSERT_TRUE(read);
    ExpectSameFrames(*larger, *read);
}
} // namespace
