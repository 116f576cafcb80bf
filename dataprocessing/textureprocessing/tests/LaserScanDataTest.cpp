#include "dataprocessing/textureprocessing/LaserScanData.h"

#include "dataprocessing/textureprocessing/ILaserIDData.h"
#include "dataprocessing/textureprocessing/ILaserLayout.h"
#include "dataprocessing/textureprocessing/LaserIntersectionData.h"
#include "dataprocessing/textureprocessing/tests/RawScanFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>

namespace
{
constexpr std::int32_t kWidth = 4;
constexpr std::int32_t kHeight = 3;

LaserPositionPlanes Planes(std::int32_t first, std::uint32_t count)
{
    LaserPositionPlanes planes(count, LaserPositionPlane(kWidth * kHeight));
    for (std::uint32_t i = 0; i < count; ++i)
    {
        for (std::size_t x = 0; x < planes[i].size(); ++x)
        {
            planes[i][x] = first + static_cast<std::int32_t>(i * 100 + x);
        }
    }
    planes[0][1] = ILaserIntersectionData::kNoPosition;
    return planes;
}

class CLaserScanDataTest : public ::testing::Test
{
protected:
    std::string Base(const std::string& name = "scan") const { return m_scratch / name; }

    CRefPtr<ILaserLayout> Layout()
    {
        CRefPtr<ILaserLayout> layout;
        m_system.At(6)->GetLaserLayout(layout);
        return layout;
    }

    // A scan as the scan engine leaves it: both edge types, half resolution off, pan multiplier 4.
    CRefPtr<CLaserScanData> Scan(bool withFalling = true)
    {
        CRefPtr<CLaserIntersectionData> planes(new CLaserIntersectionData());
        planes->SetImageInfo(kWidth, kHeight, true, false);
        planes->SetPlanes(Planes(1000, 2), 2, 1);
        if (withFalling)
        {
            planes->SetPlanes(Planes(5000, 2), 2, 2);
        }
        planes->SetPanMultiplier(4);
        planes->AddPanPosition(20);
        planes->AddPanPosition(-3);
        planes->AddFramePositions(5, 9);
        planes->AddFramePositions(1, 2);
        CRefPtr<CLaserScanData> scan(new CLaserScanData());
        scan->SetRegion(1, 2, 30, 40);
        scan->SetScale(2);
        scan->SetTurntablePosition(1.5F, -2.5F, 3.25F, 90.0F);
        scan->SetCaptureSettings(7, true, false, 3);
        scan->SetDepth(6.0);
        scan->SetIntersectionData(CRefPtr<ILaserIntersectionData>(planes));
        scan->SetLaserLayout(Layout());
        return scan;
    }

    // A new scan data object with the layout set first, as the scan engine reads a stored scan.
    CRefPtr<CLaserScanData> Reader()
    {
        CRefPtr<CLaserScanData> scan(new CLaserScanData());
        scan->SetLaserLayout(Layout());
        return scan;
    }

    void WritePair(const SRawFileValues& rising, const SRawFileValues& falling,
                   const std::string& base = "scan")
    {
        WriteFileBytes(Base(base) + "_Raising.dat", RawFileBytes(rising));
        WriteFileBytes(Base(base) + "_Falling.dat", RawFileBytes(falling));
    }

    CScratchFolder m_scratch;
    CRegisteredScannerSystem m_system;
};

// Imager info, demosaic options 1 and 2, imaging mode.
std::tuple<std::int32_t, bool, bool, int> CaptureOf(CLaserScanData& scan)
{
    std::int32_t imagerInfo = 0;
    bool option1 = false;
    bool option2 = false;
    std::uint8_t mode = 0;
    scan.GetCaptureSettings(imagerInfo, option1, option2, mode);
    return {imagerInfo, option1, option2, mode};
}

std::vector<std::int32_t> Plane(ILaserIntersectionData& data, std::uint32_t index, std::int32_t type)
{
    const std::int32_t* values = data.GetPlane(index, type);
    return values ? std::vector<std::int32_t>(values, values + kWidth * kHeight)
                  : std::vector<std::int32_t>();
}
} // namespace

TEST_F(CLaserScanDataTest, AScanWrittenAndReadBackIsTheSameScan)
{
    CRefPtr<CLaserScanData> written = Scan();
    *static_cast<ISerialNmbr*>(&written->GetSerialNumber()) = "ZZ99999";
    ASSERT_TRUE(written->WriteToFile(Base().c_str()));

    CRefPtr<CLaserScanData> read = Reader();
    ASSERT_TRUE(read->ReadFromFile(Base().c_str()));
    std::int32_t region[4] = {};
    read->GetRegion(region[0], region[1], region[2], region[3]);
    EXPECT_EQ((std::vector<std::int32_t>{1, 2, 30, 40}), std::vector<std::int32_t>(region, region + 4));
    EXPECT_EQ(2, read->GetScale());
    float turntable[4] = {};
    read->GetTurntablePosition(turntable[0], turntable[1], turntable[2], turntable[3]);
    EXPECT_EQ((std::vector<float>{1.5F, -2.5F, 3.25F, 90.0F}), std::vector<float>(turntable, turntable + 4));
    EXPECT_EQ(kWidth, read->GetWidth());
    EXPECT_EQ(kHeight, read->GetHeight());
    EXPECT_EQ(4, read->GetPanMultiplier());
    EXPECT_FALSE(read->IsHalfResolution());
    EXPECT_TRUE(read->IsInterpolated());
    EXPECT_EQ(std::make_tuple(7, true, false, 3), CaptureOf(*read));
    EXPECT_EQ(6.0, read->GetDepth());
    // The serial is the calibration's of the saved depth, not the object's own.
    EXPECT_EQ(12345, read->GetSerialValue());
    EXPECT_STREQ("AB12345", read->GetSerialNumber().GetText());

    CRefPtr<ILaserIntersectionData> original;
    CRefPtr<ILaserIntersectionData> planes;
    written->GetIntersectionData(original);
    read->GetIntersectionData(planes);
    ASSERT_EQ(2u, planes->GetPlaneCount());
    for (std::uint32_t i = 0; i < 2; ++i)
    {
        for (std::int32_t type : {1, 2})
        {
            EXPECT_EQ(Plane(*original, i, type), Plane(*planes, i, type))
                << "plane " << i << " type " << type;
        }
    }
    EXPECT_EQ((std::set<std::int32_t>{-3, 20}), planes->GetPanPositions());

    // Written again, the files are the same bytes: nothing was lost or reordered.
    read->SetCaptureSettings(7, true, false, 3);
    ASSERT_TRUE(read->WriteToFile(Base("again").c_str()));
    for (const char* suffix : {"_Raising.dat", "_Falling.dat", "_PanDrivePositions.xls"})
    {
        EXPECT_EQ(ReadFileBytes(Base() + suffix), ReadFileBytes(Base("again") + suffix)) << suffix;
    }
}

// The region runs U min, U max, V min, V max in the file, unlike the object's order.
TEST_F(CLaserScanDataTest, WrittenFilesAreTheDocumentedLayoutByteForByte)
{
    ASSERT_TRUE(Scan()->WriteToFile(Base().c_str()));
    SRawFileValues rising;
    rising.flags = {1, 1, 1};
    rising.serialText = "AB12345";
    rising.option2 = 0;
    std::string expected = RawFileBytes(rising);
    // The independent builder numbers plane values consecutively; the scan's planes are those of
    // Planes(), so only the header, size and trailer are compared here and the planes separately.
    const std::string bytes = ReadFileBytes(Base() + "_Raising.dat");
    ASSERT_EQ(expected.size(), bytes.size());
    EXPECT_EQ(expected.substr(0, 68), bytes.substr(0, 68));
    EXPECT_EQ(expected.substr(68 + 4 * 24), bytes.substr(68 + 4 * 24));
    std::vector<std::int32_t> values(24);
    std::memcpy(values.data(), bytes.data() + 68, 4 * 24);
    LaserPositionPlanes planes = Planes(1000, 2);
    EXPECT_EQ(planes[0], std::vector<std::int32_t>(values.begin(), values.begin() + 12));
    EXPECT_EQ(planes[1], std::vector<std::int32_t>(values.begin() + 12, values.end()));

    EXPECT_EQ("-3\r\n20\r\n", ReadFileBytes(Base() + "_PanDrivePositions.xls"));
    EXPECT_EQ("5 9\r\n1 2\r\n", ReadFileBytes(Base() + "_IndividualPanPos.xls"));
    EXPECT_EQ((std::vector<std::string>{"scan_Falling.dat", "scan_IndividualPanPos.xls",
                                        "scan_PanDrivePositions.xls", "scan_Raising.dat"}),
              NamesIn(m_scratch.Path()));
}

TEST_F(CLaserScanDataTest, OnlyThePlaneTypesPresentAreWrittenAndNoPlanesWriteNothing)
{
    ASSERT_TRUE(Scan(false)->WriteToFile(Base().c_str()));
    EXPECT_TRUE(PathExists(Base() + "_Raising.dat"));
    EXPECT_FALSE(PathExists(Base() + "_Falling.dat"));

    CRefPtr<CLaserScanData> empty(new CLaserScanData());
    EXPECT_FALSE(empty->WriteToFile(Base("none").c_str()));
    CRefPtr<CLaserIntersectionData> noPlanes(new CLaserIntersectionData());
    empty->SetIntersectionData(CRefPtr<ILaserIntersectionData>(noPlanes));
    EXPECT_FALSE(empty->WriteToFile(Base("none").c_str()));
    EXPECT_FALSE(PathExists(Base("none") + "_PanDrivePositions.xls"));
}

TEST_F(CLaserScanDataTest, SavingFailuresNameTheStepAndWriteNoRawFile)
{
    struct SCase
    {
        const char* name;
        std::function<void(CLaserScanData&)> spoil;
        const char* base;
        std::string inner;
    };
    const SCase cases[] = {
        {"no calibration for the depth", [](CLaserScanData& scan) { scan.SetDepth(9.0); }, "scan",
         "No Laser Calibration loaded in the system."},
        {"size differs from the planes", [](CLaserScanData& scan) { scan.SetSize(kWidth + 1, kHeight); },
         "scan", "Image size of LaserIntersectionData differs from size of LaserScanData!"},
        {"no layout", [](CLaserScanData& scan) { scan.SetLaserLayout(nullptr); }, "scan",
         "Invalid pointer address in VALIDATE_POINTER_VX_v2"},
        {"no folder for the files", [](CLaserScanData&) {}, "missing/scan",
         "Unable to open Rising Edge output file to save the laser scan data. (" + Base("missing/scan") +
             "_Raising.dat: No such file or directory)"},
    };
    for (const SCase& c : cases)
    {
        const std::string base = Base(c.base);
        CRefPtr<CLaserScanData> scan = Scan();
        c.spoil(*scan);
        const std::vector<std::string> chain = ORVELLE_ERROR_CHAIN(scan->WriteToFile(base.c_str()));
        ASSERT_EQ(2u, chain.size()) << c.name;
        EXPECT_EQ(0u, chain[0].find("Unable to save the scan data to file: " + base + ". Last Error: "))
            << c.name;
        EXPECT_EQ(c.inner, chain[1]) << c.name;
        EXPECT_FALSE(PathExists(base + "_Raising.dat")) << c.name;
    }
}

// A full disk is simulated with a file size limit in a child process: the save fails the way it
// would on a full disk, the earlier pair stays whole and no temporary file is left behind.
TEST_F(CLaserScanDataTest, ASaveThatRunsOutOfSpaceFailsAndKeepsTheEarlierFiles)
{
    ASSERT_TRUE(Scan()->WriteToFile(Base().c_str()));
    const std::string rising = ReadFileBytes(Base() + "_Raising.dat");
    const std::string falling = ReadFileBytes(Base() + "_Falling.dat");
    const int result = RunWithFileSizeLimit(
        4096,
        [&]
        {
            CRefPtr<CLaserIntersectionData> planes(new CLaserIntersectionData());
            planes->SetImageInfo(100, 100, true, true);
            LaserPositionPlanes big(1, LaserPositionPlane(10000, 7));
            planes->SetPlanes(big, 1, 1);
            planes->SetPlanes(big, 1, 2);
            CRefPtr<CLaserScanData> scan(new CLaserScanData());
            scan->SetIntersectionData(CRefPtr<ILaserIntersectionData>(planes));
            scan->SetLaserLayout(Layout());
            const std::vector<std::string> chain = ORVELLE_ERROR_CHAIN(scan->WriteToFile(Base().c_str()));
            return chain.size() == 2 && chain[1] == "Unable to write to the Rising Edge file " + Base() +
                                                        "_Raising.dat: plane 0: " + std::strerror(EFBIG)
                       ? 0
                       : 11;
        });
    EXPECT_EQ(0, result);
    EXPECT_EQ(rising, ReadFileBytes(Base() + "_Raising.dat"));
    EXPECT_EQ(falling, ReadFileBytes(Base() + "_Falling.dat"));
    EXPECT_EQ(4u, NamesIn(m_scratch.Path()).size());
}

// A file that ends right after its planes takes every trailer default; its serial text is the
// header's serial value as decimal text.
TEST_F(CLaserScanDataTest, AFileEndingAfterItsPlanesTakesTheTrailerDefaults)
{
    SRawFileValues values;
    values.trailerBytes = 0;
    values.version = 2;
    WriteFileBytes(Base() + "_Raising.dat", RawFileBytes(values));
    CRefPtr<CLaserScanData> scan = Reader();
    scan->SetCaptureSettings(9, false, false, 2);
    ASSERT_TRUE(scan->ReadFromFile(Base().c_str()));
    std::int32_t region[4] = {};
    scan->GetRegion(region[0], region[1], region[2], region[3]);
    EXPECT_EQ((std::vector<std::int32_t>{1, 2, 30, 40}), std::vector<std::int32_t>(region, region + 4));
    EXPECT_EQ(-1, scan->GetSerialValue());
    EXPECT_STREQ("12345", scan->GetSerialNumber().GetText());
    EXPECT_EQ(1, scan->GetPanMultiplier());
    EXPECT_EQ(6.0, scan->GetDepth());
    EXPECT_FALSE(scan->IsHalfResolution());
    EXPECT_EQ(std::make_tuple(0, true, true, 1), CaptureOf(*scan));
    CRefPtr<ILaserIntersectionData> planes;
    scan->GetIntersectionData(planes);
    EXPECT_NE(nullptr, planes->GetPlane(1, 1));
    EXPECT_EQ(nullptr, planes->GetPlane(0, 2));
}

TEST_F(CLaserScanDataTest, ReadingChecksThePairAndTheCalibration)
{
    struct SCase
    {
        const char* name;
        std::function<void(SRawFileValues& rising, SRawFileValues& falling)> spoil;
        const char* inner; // null: the read succeeds
    };
    const SCase cases[] = {
        {"a good pair", [](SRawFileValues&, SRawFileValues&) {}, nullptr},
        {"falling depth 7.02 against 7.0",
         [](SRawFileValues& r, SRawFileValues& f)
         {
             r.headerDepth = f.headerDepth = r.trailerDepth = 7.0;
             r.headerSerial = r.trailerSerial = f.headerSerial = f.trailerSerial = 54321;
             f.trailerDepth = 7.02;
         },
         "Depth mismatch in Rising/Falling Edge files"},
        {"falling depth 7.005 against 7.0",
         [](SRawFileValues& r, SRawFileValues& f)
         {
             r.headerDepth = f.headerDepth = r.trailerDepth = 7.0;
             r.headerSerial = r.trailerSerial = f.headerSerial = f.trailerSerial = 54321;
             f.trailerDepth = 7.005;
         },
         nullptr},
        {"a version-2 falling file is not compared",
         [](SRawFileValues&, SRawFileValues& f)
         {
             f.version = 2;
             f.headerSerial = 1;
             f.trailerDepth = 6.5;
         },
         nullptr},
        {"falling trailer serial against its header",
         [](SRawFileValues&, SRawFileValues& f) { f.headerSerial = 1; },
         "Serial number mismatch in Rising/Falling Edge files"},
        {"rising serial 123 and no falling serial",
         [](SRawFileValues& r, SRawFileValues& f)
         {
             r.trailerSerial = 123;
             f.trailerBytes = 3;
         },
         "Serial # mismatch between Rising and Falling data files"},
        {"falling bad magic", [](SRawFileValues&, SRawFileValues& f) { f.magic = 1; },
         "Unable to read Falling data file. Bad Magic Number"},
        {"rising bad magic", [](SRawFileValues& r, SRawFileValues&) { r.magic = 0; },
         "CLaserScanData::ReadASCII is deprecated."},
        {"short flags block", [](SRawFileValues& r, SRawFileValues&) { r.trailerBytes = 10; },
         "Unable to read from either Rising or Falling Edge files"},
        {"serial of another calibration",
         [](SRawFileValues& r, SRawFileValues& f)
         { r.trailerSerial = f.trailerSerial = f.headerSerial = 99999; },
         "Serial # mismatch between data file (99999) and calibration (12345)"},
        {"no calibration for the depth",
         [](SRawFileValues& r, SRawFileValues& f) { r.trailerDepth = f.trailerDepth = f.headerDepth = 9.0; },
         "Invalid pointer address in VALIDATE_POINTER_VX_v2"},
        {"pair of different sizes", [](SRawFileValues&, SRawFileValues& f) { f.planeCount = 1; },
         "Size mismatch in Rising/Falling Edge files: 2 planes of 4 x 3 in RISING, 1 planes of 4 x 3 in "
         "FALLING."},
    };
    int index = 0;
    for (const SCase& c : cases)
    {
        const std::string name = "case" + std::to_string(index++);
        SRawFileValues rising;
        SRawFileValues falling;
        falling.firstValue = 5000;
        c.spoil(rising, falling);
        WritePair(rising, falling, name);
        const std::string base = Base(name);
        CRefPtr<CLaserScanData> scan = Reader();
        const std::vector<std::string> chain =
            ORVELLE_ERROR_CHAIN(EXPECT_TRUE(scan->ReadFromFile(base.c_str())));
        if (!c.inner)
        {
            EXPECT_TRUE(chain.empty()) << c.name << ": " << (chain.empty() ? "" : chain.back());
            continue;
        }
        ASSERT_EQ(2u, chain.size()) << c.name;
        EXPECT_EQ(0u, chain[0].find("Unable to read the scan data. Error: ")) << c.name;
        std::string inner = c.inner;
        for (const auto& [key, suffix] :
             {std::pair{"RISING", "_Raising.dat"}, std::pair{"FALLING", "_Falling.dat"}})
        {
            if (const std::size_t at = inner.find(key); at != std::string::npos)
            {
                inner.replace(at, std::strlen(key), base + suffix);
            }
        }
        EXPECT_EQ(inner, chain[1]) << c.name;
    }
}

// Reading a base path without either raw scan file used to succeed with an empty scan, which a
// caller could not tell from a scan that saw nothing: it is a failure that says so.
TEST_F(CLaserScanDataTest, ABasePathWithoutEitherFileIsNoData)
{
    CRefPtr<CLaserScanData> scan = Reader();
    const std::string base = Base("missing");
    const std::vector<std::string> chain =
        ORVELLE_ERROR_CHAIN(EXPECT_FALSE(scan->ReadFromFile(base.c_str())));
    ASSERT_EQ(2u, chain.size());
    EXPECT_EQ("Unable to read the scan data. Error: 2", chain[0]);
    EXPECT_EQ("No laser scan data: neither " + base + "_Raising.dat nor " + base + "_Falling.dat exists.",
              chain[1]);
}

TEST_F(CLaserScanDataTest, TrailerDepthsOutOfBoundsAreTheDefaultDepth)
{
    for (const double depth : {0.5, 60.0})
    {
        SRawFileValues values;
        values.trailerDepth = depth;
        WriteFileBytes(Base() + "_Raising.dat", RawFileBytes(values));
        CRefPtr<CLaserScanData> scan = Reader();
        ASSERT_TRUE(scan->ReadFromFile(Base().c_str())) << depth;
        EXPECT_EQ(6.0, scan->GetDepth()) << depth;
    }
}

TEST_F(CLaserScanDataTest, ReadingSetsTheActiveLasersOfTheLayout)
{
    SRawFileValues values;
    values.flags = {1, 0, 1};
    WriteFileBytes(Base() + "_Raising.dat", RawFileBytes(values));
    CRefPtr<CLaserScanData> scan = Reader();
    ASSERT_TRUE(scan->ReadFromFile(Base().c_str()));
    EXPECT_EQ((std::vector<bool>{true, false, true}), Layout()->GetActiveLasers());

    // Without flags the calibration makes every laser active for several planes.
    values.flags.clear();
    WriteFileBytes(Base() + "_Raising.dat", RawFileBytes(values));
    ASSERT_TRUE(scan->ReadFromFile(Base().c_str()));
    EXPECT_EQ((std::vector<bool>{true, true, true}), Layout()->GetActiveLasers());
}

TEST_F(CLaserScanDataTest, AVersion4RisingFileKeepsTheTurntable)
{
    SRawFileValues values;
    values.version = 4;
    WriteFileBytes(Base() + "_Raising.dat", RawFileBytes(values));
    CRefPtr<CLaserScanData> scan = Reader();
    scan->SetTurntablePosition(9.0F, 8.0F, 7.0F, 6.0F);
    ASSERT_TRUE(scan->ReadFromFile(Base().c_str()));
    float turntable[4] = {};
    scan->GetTurntablePosition(turntable[0], turntable[1], turntable[2], turntable[3]);
    EXPECT_EQ((std::vector<float>{9.0F, 8.0F, 7.0F, 6.0F}), std::vector<float>(turntable, turntable + 4));
}

TEST_F(CLaserScanDataTest, SerialTextBlocksAreSerialNumbersOfAtMost14Characters)
{
    for (const auto& [text, expected] : {std::pair<std::string, std::string>{"AB12345", "AB12345"},
                                         {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN"},
                                         {"ABCDEFGHIJKLMNO", ""}})
    {
        SRawFileValues values;
        values.serialText = text;
        WriteFileBytes(Base() + "_Raising.dat", RawFileBytes(values));
        CRefPtr<CLaserScanData> scan = Reader();
        ASSERT_TRUE(scan->ReadFromFile(Base().c_str())) << text;
        EXPECT_EQ(expected, scan->GetSerialNumber().GetText()) << text;
    }
}

TEST_F(CLaserScanDataTest, SerialAndDepthComeFromARisingHeaderOfVersion3OrLater)
{
    struct SCase
    {
        std::uint32_t version;
        std::uint32_t magic;
        bool expected;
    };
    for (const SCase& c :
         {SCase{3, 789514, true}, SCase{4, 789514, true}, SCase{2, 789514, false}, SCase{3, 1, false}})
    {
        SRawFileValues values;
        values.version = c.version;
        values.magic = c.magic;
        values.headerSerial = 777;
        values.headerDepth = 7.5;
        WriteFileBytes(Base() + "_Raising.dat", RawFileBytes(values).substr(0, 56));
        std::int32_t serial = 0;
        double depth = 0.0;
        CRefPtr<CLaserScanData> scan(new CLaserScanData());
        EXPECT_EQ(c.expected, scan->ReadSerialAndDepth(Base().c_str(), serial, depth)) << c.version;
        if (c.expected)
        {
            EXPECT_EQ(777, serial);
            EXPECT_EQ(7.5, depth);
        }
    }
    std::int32_t serial = 0;
    double depth = 0.0;
    EXPECT_FALSE(CRefPtr<CLaserScanData>(new CLaserScanData())
                     ->ReadSerialAndDepth(Base("none").c_str(), serial, depth));
}

TEST_F(CLaserScanDataTest, LoadAndGetSerialHandsOutTheFilesSerialAndDepth)
{
    WritePair(SRawFileValues(), SRawFileValues());
    CRefPtr<CLaserScanData> scan = Reader();
    CSerialNmbr serial;
    double depth = 0.0;
    ASSERT_TRUE(scan->LoadAndGetSerial(Base().c_str(), serial, depth));
    EXPECT_STREQ("AB12345", serial.GetText());
    EXPECT_EQ(12345, scan->GetSerialValue());
    EXPECT_EQ(6.0, depth);

    EXPECT_EQ((std::vector<std::string>{"Unable to read the scan data Serial Number. Unknown error."}),
              ORVELLE_ERROR_CHAIN(scan->LoadAndGetSerial(Base("none").c_str(), serial, depth)));
}

TEST_F(CLaserScanDataTest, SetIntersectionDataChecksTheSize)
{
    CRefPtr<CLaserScanData> scan = Scan();
    CRefPtr<ILaserIntersectionData> held;
    scan->GetIntersectionData(held);
    const auto other = [](std::uint32_t width, std::uint32_t height)
    {
        CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
        data->SetImageInfo(width, height, true, true);
        return CRefPtr<ILaserIntersectionData>(data);
    };
    EXPECT_EQ((std::vector<std::string>{
                  "Unable to set scan data with width: 5 into a LaserScanData with width: 4."}),
              ORVELLE_ERROR_CHAIN(scan->SetIntersectionData(other(5, 3))));
    EXPECT_EQ((std::vector<std::string>{
                  "Unable to set the scan data with height: 9 into a LaserScanData with height: 3."}),
              ORVELLE_ERROR_CHAIN(scan->SetIntersectionData(other(4, 9))));
    CRefPtr<ILaserIntersectionData> still;
    scan->GetIntersectionData(still);
    EXPECT_EQ(held.Get(), still.Get());

    CRefPtr<CLaserScanData> empty(new CLaserScanData());
    empty->SetIntersectionData(other(8, 6));
    EXPECT_EQ(8, empty->GetWidth());
    EXPECT_EQ(6, empty->GetHeight());
}

TEST_F(CLaserScanDataTest, FailuresOfTheHelpersAreWordedByTheScanData)
{
    CRefPtr<CLaserScanData> scan(new CLaserScanData());
    EXPECT_EQ((std::vector<std::string>{"Error getting pan multiplier from intersection data.",
                                        "Invalid pointer address in VALIDATE_POINTER_VX_v2"}),
              ORVELLE_ERROR_CHAIN(scan->GetPanMultiplier()));
    EXPECT_EQ((std::vector<std::string>{"CLaserScanData::WriteASCII is deprecated."}),
              ORVELLE_ERROR_CHAIN(scan->WriteASCII()));
    CRefPtr<ILaserIDData> ids;
    const std::vector<std::string> chain = ORVELLE_ERROR_CHAIN(scan->GetLaserIDData(ids));
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ("Unable to compute ID Data.", chain[0]);
}

TEST_F(CLaserScanDataTest, CopyFromTakesTheGeometryAndLeavesTheCaptureFacts)
{
    CRefPtr<CLaserScanData> source = Scan();
    source->SetDepth(7.0);
    CRefPtr<IRefCounted> texture(new CRefCounted());
    source->SetTextureData(texture);
    CRefPtr<CLaserScanData> copy(new CLaserScanData());
    copy->CopyFrom(nullptr);
    // The source has no laser ID data, so the copy identifies the lasers there, after the geometry;
    // whether that succeeds depends on the identification linked in, not on the copy.
    (void)ORVELLE_ERROR_CHAIN(copy->CopyFrom(CRefPtr<ILaserScanData>(source)));
    EXPECT_EQ(kWidth, copy->GetWidth());
    EXPECT_EQ(2, copy->GetScale());
    EXPECT_EQ(7.0, copy->GetDepth());
    CRefPtr<IRefCounted> copiedTexture;
    copy->GetTextureData(copiedTexture);
    EXPECT_EQ(nullptr, copiedTexture.Get());
    CRefPtr<IRefCounted> heldTexture;
    source->GetTextureData(heldTexture);
    EXPECT_EQ(texture.Get(), heldTexture.Get());
    EXPECT_EQ(std::make_tuple(0, false, true, 1), CaptureOf(*copy));

    source->Clear();
    EXPECT_EQ(0, source->GetWidth());
    source->GetTextureData(heldTexture);
    EXPECT_EQ(nullptr, heldTexture.Get());
    EXPECT_EQ(7.0, source->GetDepth());
}

// The pan positions file is read up to the first entry that is not a number of 32 bits, with either
// line end.
TEST_F(CLaserScanDataTest, PanPositionsAreReadUpToTheFirstEntryThatIsNotANumber)
{
    struct SCase
    {
        const char* text;
        std::set<std::int32_t> expected;
    };
    const SCase cases[] = {
        {"20\r\n-3\r\n", {-3, 20}},
        {"7\n8\n8\n", {7, 8}},
        {"1\r\n2\r\nabc\r\n3\r\n", {1, 2}},
        {"5\n99999999999\n6\n", {5}},
        {"", {}},
    };
    WriteFileBytes(Base() + "_Raising.dat", RawFileBytes(SRawFileValues()));
    for (const SCase& c : cases)
    {
        WriteFileBytes(Base() + "_PanDrivePositions.xls", c.text);
        CRefPtr<CLaserScanData> scan = Reader();
        ASSERT_TRUE(scan->ReadFromFile(Base().c_str())) << c.text;
        CRefPtr<ILaserIntersectionData> planes;
        scan->GetIntersectionData(planes);
        EXPECT_EQ(c.expected, planes->GetPanPositions()) << c.text;
    }
}

// What both files carry is taken from the falling file, which is read second; the turntable only
// from the rising file.
TEST_F(CLaserScanDataTest, TheFallingFileHasTheLastWordOnSharedFields)
{
    SRawFileValues rising;
    SRawFileValues falling;
    falling.uMin = 5;
    falling.vMax = 50;
    falling.scale = 3;
    falling.turntable[0] = 99.0F;
    falling.panMultiplier = 8;
    falling.imagingMode = 2;
    falling.imagerInfo = 11;
    falling.fullResolution = 0;
    WritePair(rising, falling);
    CRefPtr<CLaserScanData> scan = Reader();
    ASSERT_TRUE(scan->ReadFromFile(Base().c_str()));
    std::int32_t region[4] = {};
    scan->GetRegion(region[0], region[1], region[2], region[3]);
    EXPECT_EQ((std::vector<std::int32_t>{5, 2, 30, 50}), std::vector<std::int32_t>(region, region + 4));
    EXPECT_EQ(3, scan->GetScale());
    float turntable[4] = {};
    scan->GetTurntablePosition(turntable[0], turntable[1], turntable[2], turntable[3]);
    EXPECT_EQ(1.5F, turntable[0]);
    EXPECT_EQ(8, scan->GetPanMultiplier());
    EXPECT_EQ(2, scan->GetImagingMode());
    EXPECT_TRUE(scan->IsHalfResolution());
    EXPECT_EQ(11, std::get<0>(CaptureOf(*scan)));
}
