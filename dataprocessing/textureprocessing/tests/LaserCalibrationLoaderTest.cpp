#include "dataprocessing/textureprocessing/LaserCalibrationLoader.h"

#include "dataprocessing/textureprocessing/LaserCalibration.h"
#include "dataprocessing/textureprocessing/tests/CalibrationRecords.h"
#include "dataprocessing/textureprocessing/tests/RawScanFixture.h"
#include "framework/scan_framework/common/IPanScanner.h"
#include "framework/scan_framework/common/IVXSystem.h"
#include "shared/platform/PathManager.h"
#include "shared/platform/SerialNmbr.h"
#include "shared/platform/tests/FileTestSupport.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr std::int32_t kPandrive = 4000;
// Offsets in a revision-7 record.
constexpr std::size_t kWidthOffset = 180 + 4;
constexpr std::size_t kDepthRangeOffset = 180 + 36;

class CTestScanner : public virtual CRefCounted, public IPanScanner
{
public:
    explicit CTestScanner(const char* serial) : m_serial(serial) {}
    ISerialNmbr* GetSerialNumber() override { return &m_serial; }
    std::int32_t GetCalibrationBlob(std::int32_t range, const std::uint8_t** bytes) override
    {
        const std::vector<std::uint8_t>& blob = m_blobs.at(static_cast<std::size_t>(range));
        *bytes = blob.data();
        return static_cast<std::int32_t>(blob.size());
    }
    std::int32_t GetPandriveQuadCountsPerRev() override { return m_pandrive; }

    CSerialNmbr m_serial;
    std::array<std::vector<std::uint8_t>, 2> m_blobs;
    std::int32_t m_pandrive = kPandrive;
};

// A revision-7 record of the scanner, depth and depth range.
std::vector<std::uint8_t> Record(const char* serial, double depth, std::int32_t range = 0)
{
    SRecordValues values;
    values.serial = serial;
    values.depth = depth;
    std::vector<std::uint8_t> bytes = Revision7Record(values);
    std::memcpy(bytes.data() + kDepthRangeOffset, &range, sizeof range);
    return bytes;
}

std::string PathOf(const CRefPtr<ILaserCalibration>& calibration)
{
    std::string path;
    calibration->GetFilePath(path);
    return path;
}

// A scratch calibrations folder, a registry recording what is handled, a scanner and a scanner system.
class LaserCalibrationLoaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_loader->SetCalibrationPath(m_folder.c_str());
        SystemSetCurrentScanner(m_scanner.Get());
        SystemSetScannerSystem(m_system.Get());
    }
    void TearDown() override
    {
        SystemSetCurrentScanner(nullptr);
        SystemSetScannerSystem(nullptr);
    }

    std::string Put(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = m_scratch / name;
        WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    // The files reported as damaged, in order.
    std::vector<std::string> ReportedFiles() const
    {
        std::vector<std::string> reported;
        for (const SHandledError& handled : m_registry.Handled())
        {
            EXPECT_EQ(handled.topic, "File.Read");
            EXPECT_EQ(handled.severity, 4);
            reported.push_back(handled.message);
        }
        return reported;
    }
    static std::string Damaged(const std::string& path)
    {
        return "Exception while loading calib. file " + path + ". Probably corrupt format.";
    }
    ILaserCalibrationLoader::CCalibrationList List(const char* serial = "AB12345")
    {
        ILaserCalibrationLoader::CCalibrationList list;
        m_loader->LoadScannerCalibrations(list, CSerialNmbr(serial));
        return list;
    }

    CScopedTestRegistry m_registry;
    CScratchFolder m_scratch;
    const std::string m_folder = m_scratch.Path();
    CRefPtr<CLaserCalibrationLoader> m_loader{new CLaserCalibrationLoader()};
    CRefPtr<CTestScanner> m_scanner{new CTestScanner("AB12345")};
    CRefPtr<CTestScannerSystem> m_system{new CTestScannerSystem()};
};
} // namespace

TEST_F(LaserCalibrationLoaderTest, BothStoredRangesAreTheListAndTheFolderIsNotRead)
{
    m_scanner->m_blobs = {Record("AB12345", 7.0, 0), Record("AB12345", 18.0, 1)};
    Put("near.laser", Record("AB12345", 7.0));
    Put("broken.laser", {1, 2, 3});
    const auto list = List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->GetDepth(), 7.0);
    EXPECT_EQ(list[1]->GetDepth(), 18.0);
    EXPECT_EQ(PathOf(list[0]), "");
    EXPECT_EQ(list[1]->GetPandriveCount(), kPandrive);
    EXPECT_TRUE(m_registry.Handled().empty()) << "the folder was read";
}

// Only the content decides: the serial number (whole text, or the number alone for records that
// store no more) and, later, the depth.
TEST_F(LaserCalibrationLoaderTest, StoredCalibrationsComeFirstThenTheScannersFilesInListingOrder)
{
    m_scanner->m_blobs[0] = Record("AB12345", 7.0);
    const std::string far = Put("a-far.laser", Record("AB12345", 18.0, 1));
    Put("b-other-scanner-same-ending.laser", Record("CD12345", 12.0));
    SRecordValues numberOnly;
    numberOnly.serialNumber = 12345;
    numberOnly.depth = 9.0;
    const std::string old = Put("c-revision6.LASER", Revision6Record(numberOnly));
    Put("d-not-a-calibration.txt", Record("AB12345", 7.0));
    std::filesystem::create_directory(m_folder + "/e-folder.laser");
    const auto list = List();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->GetDepth(), 7.0);
    EXPECT_EQ(PathOf(list[0]), "");
    EXPECT_EQ(PathOf(list[1]), far);
    EXPECT_EQ(list[1]->GetDepth(), 18.0);
    EXPECT_EQ(PathOf(list[2]), old);
    EXPECT_EQ(list[2]->GetPandriveCount(), kPandrive);
    EXPECT_TRUE(m_registry.Handled().empty());
    // Another scanner ending in the same five characters finds only its own file.
    m_scanner->m_serial = "CD12345";
    const auto other = List("CD12345");
    ASSERT_EQ(other.size(), 2u);
    EXPECT_EQ(other[0]->GetDepth(), 12.0);
    EXPECT_EQ(PathOf(other[1]), old);
}

// Hostile files: each is reported under "File.Read" (silent) with its path and skipped; the good file
// still loads and nothing allocates what the file claims.
TEST_F(LaserCalibrationLoaderTest, DamagedFilesAreReportedAndSkipped)
{
    const std::vector<std::uint8_t> good = Record("AB12345", 7.0);
    auto withWord = [&](std::size_t offset, std::int32_t value)
    {
        std::vector<std::uint8_t> bytes = good;
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        return bytes;
    };
    struct SCase
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const SCase cases[] = {
        {"empty", {}},
        {"revision word only", {7, 0, 0, 0}},
        {"truncated header", std::vector<std::uint8_t>(good.begin(), good.begin() + 100)},
        {"truncated lasers", std::vector<std::uint8_t>(good.begin(), good.end() - 300)},
        {"revision 4", withWord(0, 4)},
        {"revision 8", withWord(0, 8)},
        {"huge laser count", withWord(180 + 8, 0x7FFFFFFF)},
        {"negative laser count", withWord(180 + 8, -5)},
        {"huge image", withWord(180, 0x7FFFFFFF)},
        {"text", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}},
    };
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        expected.push_back(Damaged(Put("bad" + std::to_string(i) + ".laser", cases[i].bytes)));
    }
    const std::string goodPath = Put("good.laser", good);
    const auto list = List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(PathOf(list[0]), goodPath);
    const std::vector<std::string> reported = ReportedFiles();
    ASSERT_EQ(reported.size(), expected.size());
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(reported[i], expected[i]) << cases[i].name;
        EXPECT_FALSE(m_registry.Handled()[i].innerMessage.empty()) << cases[i].name;
    }
}

// Run without privileges, so that the file's permissions bind.
TEST_F(LaserCalibrationLoaderTest, UnreadableFileIsReportedAndSkipped)
{
    const std::string locked = Put("locked.laser", Record("AB12345", 7.0));
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    const int result = RunInChild(
        [&]
        {
            if (!List().empty())
            {
                return 1;
            }
            if (ReportedFiles() != std::vector<std::string>{Damaged(locked)})
            {
                return 2;
            }
            return m_registry.Handled()[0].rootMessage == "Could not open calibration file for reading." ? 0
                                                                                                         : 3;
        },
        true);
    EXPECT_EQ(result, 0);
}

// A damaged record in the scanner's memory must not hide a good file of the folder.
TEST_F(LaserCalibrationLoaderTest, DamagedStoredRecordIsReportedAndTheFolderStillSearched)
{
    m_scanner->m_blobs = {std::vector<std::uint8_t>(1804, 0xFF), Record("AB12345", 18.0, 1)};
    const std::string near = Put("near.laser", Record("AB12345", 7.0));
    const auto list = List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->GetDepth(), 18.0);
    EXPECT_EQ(PathOf(list[1]), near);
    ASSERT_EQ(m_registry.Handled().size(), 1u);
    EXPECT_EQ(
        m_registry.Handled()[0].message,
        "Exception while loading the calibration stored in the scanner for depth range 0. Probably corrupt "
        "format.");
}

TEST_F(LaserCalibrationLoaderTest, LoadCalibrationPicksTheFirstWithinAHundredthOfAnInch)
{
    m_scanner->m_blobs[0] = Record("AB12345", 7.0);
    const std::string far = Put("far.laser", Record("AB12345", 18.0, 1));
    Put("near-copy.laser", Record("AB12345", 7.0));
    struct SCase
    {
        double depth;
        bool found;
        double depthFound;
        std::string path;
    };
    const SCase cases[] = {
        {7.0, true, 7.0, ""},    // the stored one wins over the file of the same depth
        {7.005, true, 7.0, ""},  // within 0.01
        {6.995, true, 7.0, ""},  //
        {7.02, false, 0.0, ""},  // too far
        {18.0, true, 18.0, far}, // from the file
        {12.0, false, 0.0, ""},  // nothing
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.depth);
        CRefPtr<ILaserCalibration> calibration;
        m_loader->LoadCalibration(calibration, CSerialNmbr("AB12345"), c.depth, true, false);
        ASSERT_EQ(static_cast<bool>(calibration), c.found);
        if (c.found)
        {
            EXPECT_EQ(calibration->GetDepth(), c.depthFound);
            EXPECT_EQ(PathOf(calibration), c.path);
            float* x = nullptr;
            float* y = nullptr;
            calibration->GetXYMaps(x, y);
            EXPECT_NE(x, nullptr);
        }
    }
    CRefPtr<ILaserCalibration> calibration;
    m_loader->LoadCalibration(calibration, CSerialNmbr("CD12345"), 7.0, false, false);
    EXPECT_FALSE(calibration) << "another scanner's serial number";
}

// The scanner system's calibration is reused for exactly its depth and scanner; everything else reads
// the scanner and the folder again (the damaged file shows when the folder was read).
TEST_F(LaserCalibrationLoaderTest, CurrentCalibrationIsReusedOnlyForItsExactDepthWithoutForceReload)
{
    CRefPtr<CLaserCalibration> current(new CLaserCalibration());
    current->SetPandriveCount(kPandrive);
    const std::vector<std::uint8_t> record = Record("AB12345", 7.0);
    ASSERT_TRUE(current->ReadFromBuffer(record.data(), static_cast<std::int32_t>(record.size())));
    m_system->m_calibrations[7] = current;
    m_scanner->m_blobs[0] = record;
    Put("broken.laser", {1, 2, 3});
    struct SCase
    {
        const char* serial;
        double depth;
        bool force;
        bool reused;
    };
    const SCase cases[] = {
        {"AB12345", 7.0, false, true},
        {"AB12345", 7.005, false, false},
        {"AB12345", 7.0, true, false},
        {"XY12345", 7.0, false, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.serial << " " << c.depth << " " << c.force);
        const std::size_t readsBefore = m_registry.Handled().size();
        CRefPtr<ILaserCalibration> calibration;
        m_loader->LoadCalibration(calibration, CSerialNmbr(c.serial), c.depth, false, c.force);
        EXPECT_EQ(calibration.Get() == current.Get(), c.reused);
        EXPECT_EQ(m_registry.Handled().size() == readsBefore, c.reused) << "folder read";
    }
}

TEST_F(LaserCalibrationLoaderTest, NothingStoredAndNoFileGivesNull)
{
    for (const std::string& folder : {m_folder, m_folder + "/missing", std::string()})
    {
        SCOPED_TRACE(folder);
        m_loader->SetCalibrationPath(folder.c_str());
        CRefPtr<ILaserCalibration> calibration(new CLaserCalibration());
        m_loader->LoadCalibration(calibration, CSerialNmbr("AB12345"), 7.0, false, false);
        EXPECT_FALSE(calibration);
        EXPECT_TRUE(List().empty());
    }
}

// "./Scanner Calibrations" or ".\Scanner Calibrations" of the settings lies in the installation's root.
TEST_F(LaserCalibrationLoaderTest, RelativeFolderLiesInThePathManagersRoot)
{
    std::filesystem::create_directory(m_folder + "/Scanner Calibrations");
    const std::string path = Put("Scanner Calibrations/x.laser", Record("AB12345", 7.0));
    CRefPtr<CPathManager> paths(new CPathManager());
    paths->SetRootPath(m_folder.c_str());
    m_registry.System().SetPathManager(paths.Get());
    for (const char* folder : {"./Scanner Calibrations", ".\\Scanner Calibrations", "Scanner Calibrations"})
    {
        SCOPED_TRACE(folder);
        m_loader->SetCalibrationPath(folder);
        const auto list = List();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(PathOf(list[0]), path);
    }
}

TEST_F(LaserCalibrationLoaderTest, FailuresNameTheirCause)
{
    std::vector<std::uint8_t> noImage = Record("AB12345", 7.0);
    std::memset(noImage.data() + kWidthOffset, 0, 4);
    const std::string load =
        "Unable to load the calibration for scanner #AB12345.  Please make sure that this file "
        "exists in the calibrations directory: " +
        m_folder + ".";
    struct SCase
    {
        const char* name;
        bool scanner;
        std::int32_t pandrive;
        bool currentWithoutImage;
        bool listOnly;
        std::vector<std::string> chain;
    };
    const SCase cases[] = {
        {"no scanner, list", false, kPandrive, false, true, {"No Scanner Object in the system."}},
        {"no scanner, load", false, kPandrive, false, false, {load, "No Scanner Object in the system."}},
        {"no pan-drive steps",
         true,
         0,
         false,
         false,
         {load, "The scanner reports 0 pan-drive steps per turn; calibrations need more."}},
        {"maps of the current calibration",
         true,
         kPandrive,
         true,
         false,
         {load, "Error computing XY maps for loaded calibration #AB12345 at depth 7.00"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SystemSetCurrentScanner(c.scanner ? m_scanner.Get() : nullptr);
        m_scanner->m_pandrive = c.pandrive;
        m_system->m_calibrations.clear();
        if (c.currentWithoutImage)
        {
            CRefPtr<CLaserCalibration> current(new CLaserCalibration());
            current->SetPandriveCount(kPandrive);
            ASSERT_TRUE(current->ReadFromBuffer(noImage.data(), static_cast<std::int32_t>(noImage.size())));
            m_system->m_calibrations[7] = current;
        }
        std::unique_ptr<CLaserCalibrationLoaderError> error = Raised<CLaserCalibrationLoaderError>(
            [&]
            {
                if (c.listOnly)
                {
                    List();
                    return;
                }
                CRefPtr<ILaserCalibration> calibration;
                m_loader->LoadCalibration(calibration, CSerialNmbr("AB12345"), 7.0, true, false);
            });
        ASSERT_TRUE(error);
        EXPECT_EQ(MessageChain(error.get()), c.chain);
        EXPECT_EQ(error->GetKey(), std::string("CLaserCalibrationLoaderError"));
    }
}
