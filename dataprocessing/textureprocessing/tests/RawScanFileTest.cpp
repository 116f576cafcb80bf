#include "dataprocessing/textureprocessing/RawScanFile.h"

#include "dataprocessing/textureprocessing/tests/RawScanFixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
std::string Cut(const std::string& bytes, std::size_t size)
{
    return bytes.substr(0, size);
}

std::string WithField(std::string bytes, std::size_t offset, std::uint32_t value)
{
    bytes.replace(offset, sizeof value, reinterpret_cast<const char*>(&value), sizeof value);
    return bytes;
}

struct SHostileFile
{
    const char* name;
    std::string rising;  // bytes of "<base>_Raising.dat"
    std::string falling; // bytes of "<base>_Falling.dat", none when empty
    const char* inner;   // PATH stands for the file's path
};

// Every hostile file is refused with a message naming the file and what is wrong with it.
std::vector<SHostileFile> HostileFiles()
{
    const std::string good = RawFileBytes(SRawFileValues());
    SRawFileValues wideValues;
    wideValues.width = 0x80000000u;
    wideValues.height = 0;
    wideValues.planeCount = 0;
    SRawFileValues flagValues;
    flagValues.flags.clear();
    const std::string noFlags = RawFileBytes(flagValues);
    return {
        {"an empty file", "", "", "CLaserScanData::ReadASCII is deprecated."},
        {"part of a header", Cut(good, 30), "",
         "Unable to read header from Rising Edge file PATH: it holds 30 bytes, fewer than the 68 of its "
         "header and "
         "size."},
        {"a header without size", Cut(good, 56), "",
         "Unable to read header from Rising Edge file PATH: it holds 56 bytes, fewer than the 68 of its "
         "header and "
         "size."},
        {"planes of gigabytes", WithField(WithField(WithField(good, 56, 65535), 60, 65535), 64, 65535), "",
         "Unable to read from Rising Edge file PATH: its 65535 planes of 65535 x 65535 positions need more "
         "than the "
         "145 bytes left in the file."},
        {"counts that overflow",
         WithField(WithField(WithField(good, 56, 0x7FFFFFFF), 60, 0x7FFFFFFF), 64, 0xFFFFFFFF), "",
         "Unable to read from Rising Edge file PATH: its 4294967295 planes of 2147483647 x 2147483647 "
         "positions "
         "need more than the 145 bytes left in the file."},
        {"a width beyond the object's", WithField(good, 56, 0xFFFFFFFF), "",
         "Unable to read header from Rising Edge file PATH: 2 planes of 4294967295 x 3 positions cannot be."},
        {"many planes of nothing", WithField(WithField(good, 56, 0), 64, 0xFFFFFFFF), "",
         "Unable to read header from Rising Edge file PATH: 4294967295 planes of 0 x 3 positions cannot be."},
        {"planes cut short", Cut(good, 68 + 4 * 24 - 1), "",
         "Unable to read from Rising Edge file PATH: its 2 planes of 4 x 3 positions need more than the 95 "
         "bytes "
         "left in the file."},
        {"a flag block of four billion lasers", WithField(noFlags, 68 + 4 * 24 + 5, 0xFFFFFFFF), "",
         "Unable to read from either Rising or Falling Edge files"},
        {"a falling file cut in its planes", good, Cut(good, 100),
         "Unable to read from Falling Edge file PATH: its 2 planes of 4 x 3 positions need more than the 32 "
         "bytes "
         "left in the file."},
        {"a falling file with a wide size", good, WithField(good, 56, 0x80000000u),
         "Unable to read header from Falling Edge file PATH: 2 planes of 2147483648 x 3 positions cannot "
         "be."},
        {"a zero-sized pair partner", good, RawFileBytes(wideValues),
         "Unable to read header from Falling Edge file PATH: 0 planes of 2147483648 x 0 positions cannot "
         "be."},
    };
}

class CRawScanFileTest : public ::testing::Test
{
protected:
    std::string Base(const std::string& name = "scan") const { return m_scratch / name; }

    // The inner message of reading the case's files, or "read" when the read succeeds.
    std::string ReadCase(const SHostileFile& file)
    {
        WriteFileBytes(Base() + "_Raising.dat", file.rising);
        ::unlink((Base() + "_Falling.dat").c_str());
        if (!file.falling.empty())
        {
            WriteFileBytes(Base() + "_Falling.dat", file.falling);
        }
        CRefPtr<CLaserScanData> scan(new CLaserScanData());
        const std::vector<std::string> chain = ORVELLE_ERROR_CHAIN(scan->ReadFromFile(Base().c_str()));
        if (chain.empty())
        {
            return "read";
        }
        if (chain.size() != 2 || chain[0].rfind("Unable to read the scan data. Error: ", 0) != 0)
        {
            return "unexpected chain starting " + chain[0];
        }
        return chain[1];
    }

    std::string Expected(const SHostileFile& file) const
    {
        std::string text = file.inner;
        if (const std::size_t at = text.find("PATH"); at != std::string::npos)
        {
            const bool falling = text.find("Falling Edge file PATH") != std::string::npos;
            text.replace(at, 4, Base() + (falling ? "_Falling.dat" : "_Raising.dat"));
        }
        return text;
    }

    CScratchFolder m_scratch;
    CRegisteredScannerSystem m_system;
};
} // namespace

TEST_F(CRawScanFileTest, HostileFilesAreRefusedWithTheirReason)
{
    for (const SHostileFile& file : HostileFiles())
    {
        EXPECT_EQ(Expected(file), ReadCase(file)) << file.name;
    }
}

// The counts of the hostile files promise gigabytes; with the address space capped at 256 MB above
// what the process holds, reading them must still end in the clear error, not in a failed allocation.
TEST_F(CRawScanFileTest, HostileCountsAllocateNothingBeyondTheFile)
{
    const int result = RunWithAddressSpaceCap(256u << 20,
                                              [&]
                                              {
                                                  int index = 20;
                                                  for (const SHostileFile& file : HostileFiles())
                                                  {
                                                      if (ReadCase(file) != Expected(file))
                                                      {
                                                          return index;
                                                      }
                                                      ++index;
                                                  }
                                                  return 0;
                                              });
    if (result == kNoAddressSpaceFigure)
    {
        GTEST_SKIP() << "no /proc/self/status";
    }
    EXPECT_EQ(0, result);
}

// A folder or a pipe in place of a raw scan file holds no scan: it is not waited on or read.
TEST_F(CRawScanFileTest, OnlyRegularFilesAreRead)
{
    ASSERT_EQ(0, ::mkdir((Base() + "_Raising.dat").c_str(), 0777));
    ASSERT_EQ(0, ::mkfifo((Base() + "_Falling.dat").c_str(), 0666));
    CRefPtr<CLaserScanData> scan(new CLaserScanData());
    const std::vector<std::string> chain = ORVELLE_ERROR_CHAIN(scan->ReadFromFile(Base().c_str()));
    ASSERT_EQ(2u, chain.size());
    EXPECT_EQ(0u, chain[1].find("No laser scan data: neither ")) << chain[1];
}
