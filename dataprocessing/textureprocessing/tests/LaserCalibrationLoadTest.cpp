#include "dataprocessing/textureprocessing/LaserCalibration.h"

#include "dataprocessing/textureprocessing/tests/CalibrationRecords.h"
#include "framework/scan_framework/common/IPanScanner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class CFakeScanner : public virtual CRefCounted, public IPanScanner
{
public:
    explicit CFakeScanner(const char* serial) : m_serial(serial) {}
    ISerialNmbr* GetSerialNumber() override { return &m_serial; }
    std::int32_t GetCalibrationBlob(std::int32_t, const std::uint8_t** bytes) override
    {
        *bytes = m_blob.data();
        return static_cast<std::int32_t>(m_blob.size());
    }
    std::int32_t GetPandriveQuadCountsPerRev() override { return 4000; }

    CSerialNmbr m_serial;
    std::vector<std::uint8_t> m_blob;
};

// A scratch folder, the scanner attached for the test and detached afterwards.
class LaserCalibrationLoadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/calibration-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_calibration->SetPandriveCount(4000);
    }
    void TearDown() override
    {
        SystemSetCurrentScanner(nullptr);
        std::filesystem::remove_all(m_folder);
    }

    std::string Put(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = m_folder + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static std::vector<std::uint8_t> Contents(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    CFakeScanner& Attach(const char* serial)
    {
        CRefPtr<CFakeScanner> scanner(new CFakeScanner(serial));
        SystemSetCurrentScanner(scanner.Get());
        return *scanner; // the scanner system keeps it
    }

    std::string m_folder;
    CRefPtr<CLaserCalibration> m_calibration{new CLaserCalibration()};
};
} // namespace

TEST_F(LaserCalibrationLoadTest, LoadFromFileFailures)
{
    const std::string good = Put("good.laser", Revision7Record());
    SRecordValues same;
    same.serial = "CD12345"; // the same last five characters as the scanner's
    const std::string other = Put("other.laser", Revision7Record(same));
    const char* wrap = "Unable to load the calibration object from file. | ";
    struct SCase
    {
        const char* name;
        std::int32_t pandrive;
        const char* scanner; // null: none attached
        std::string path;
        const char* text;
    };
    const SCase cases[] = {
        {"no pan-drive count", -1, "AB12345", good,
         "Must call ILaserCalibration::SetPandriveCount() before reading calibration file!"},
        {"empty path", 4000, "AB12345", "", "Empty calibration file name!"},
        {"no scanner", 4000, nullptr, good, "No Scanner Object in the system."},
        {"missing file", 4000, "AB12345", m_folder + "/none.laser",
         "Could not open calibration file for reading."},
        {"other scanner", 4000, "AB12345", other,
         "Serial numbers mismatch (Scanner was #AB12345, but Calibration is for #CD12345)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SystemSetCurrentScanner(nullptr);
        if (c.scanner)
        {
            Attach(c.scanner);
        }
        m_calibration->SetPandriveCount(c.pandrive);
        try
        {
            m_calibration->LoadFromFile(c.path.c_str(), false, false);
            ADD_FAILURE() << "loaded";
        }
        catch (CError* error)
        {
            EXPECT_EQ(TakeErrorText(error), std::string(wrap) + c.text);
        }
    }
}

// The whole serial text decides, except where one side is the factory's "-1" or a revision-6
// record only stored the number of the last five characters.
TEST_F(LaserCalibrationLoadTest, SerialCheck)
{
    SRecordValues factory;
    factory.serial = "-1";
    SRecordValues numberOnly;
    numberOnly.serialNumber = 12345;
    struct SCase
    {
        const char* scanner;
        std::vector<std::uint8_t> record;
        bool skip;
        bool loads;
    };
    const SCase cases[] = {
        {"AB12345", Revision7Record(), false, true},
        {"XAB12345", Revision7Record(), false, false},
        {"ZZ12345", Revision7Record(), false, false},
        {"ZZ12345", Revision7Record(), true, true},
        {"-1", Revision7Record(), false, true},
        {"ZZ99999", Revision7Record(factory), false, true},
        {"AB12345", Revision6Record(numberOnly), false, true},
        {"AB12346", Revision6Record(numberOnly), false, false},
    };
    int i = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(i);
        Attach(c.scanner);
        const std::string path = Put("c" + std::to_string(i++) + ".laser", c.record);
        bool loaded = false;
        try
        {
            loaded = m_calibration->LoadFromFile(path.c_str(), false, c.skip);
        }
        catch (CError* error)
        {
            TakeErrorText(error);
        }
        EXPECT_EQ(loaded, c.loads);
    }
}

TEST_F(LaserCalibrationLoadTest, LoadFromScanner)
{
    EXPECT_FALSE(m_calibration->LoadFromScanner(0, false)); // no scanner
    try
    {
        m_calibration->LoadFromScanner(2, false);
        ADD_FAILURE();
    }
    catch (CError* error)
    {
        EXPECT_EQ(TakeErrorText(error), "Invalid depth range requested.");
    }
    m_calibration->SetPandriveCount(-1);
    try
    {
        m_calibration->LoadFromScanner(2, false);
        ADD_FAILURE();
    }
    catch (CError* error)
    {
        EXPECT_EQ(TakeErrorText(error),
                  "Must call ILaserCalibration::SetPandriveCount() before reading calibration file!");
    }
    m_calibration->SetPandriveCount(4000);

    CFakeScanner& scanner = Attach("AB12345");
    EXPECT_FALSE(m_calibration->LoadFromScanner(0, false)); // empty blob
    scanner.m_blob.assign(4097, 0);
    EXPECT_FALSE(m_calibration->LoadFromScanner(0, false));
    scanner.m_blob = Revision7Record();
    scanner.m_blob.resize(4096); // bytes after the record are not read
    EXPECT_TRUE(m_calibration->LoadFromScanner(1, true));
    EXPECT_EQ(m_calibration->GetLaserCount(), 3);
    float* x = nullptr;
    float* y = nullptr;
    m_calibration->GetXYMaps(x, y);
    EXPECT_NE(x, nullptr);
}

// A file written and read back is the same file; the name follows the scan engine's pattern.
TEST_F(LaserCalibrationLoadTest, SaveAndLoadFile)
{
    Attach("AB12345");
    const std::vector<std::uint8_t> record = Revision7Record();
    ASSERT_TRUE(m_calibration->ReadFromBuffer(record.data(), static_cast<std::int32_t>(record.size())));
    const std::string path = CLaserCalibration::MakeFileName(m_folder.c_str(), 12345, 6, 7);
    EXPECT_EQ(path, m_folder + "/Calibration_Scanner_12345_6inch_ver7.laser");
    m_calibration->SaveToFile(path.c_str());
    EXPECT_EQ(Contents(path), record);

    CRefPtr<CLaserCalibration> again(new CLaserCalibration());
    again->SetPandriveCount(4000);
    ASSERT_TRUE(again->LoadFromFile(path.c_str(), true, false));
    const std::string copy = m_folder + "/copy.laser";
    again->SaveToFile(copy.c_str());
    EXPECT_EQ(Contents(copy), record);
    again->SaveToFile(copy.c_str(), 6);
    EXPECT_EQ(Contents(copy).size(), 1361U);
}

// A write that the disk refuses leaves the last good file as it was.
TEST_F(LaserCalibrationLoadTest, FullDiskKeepsTheLastGoodFile)
{
    const std::vector<std::uint8_t> record = Revision7Record();
    const std::string path = Put("kept.laser", record);
    SRecordValues bigger;
    bigger.lasers = 10;
    const std::vector<std::uint8_t> next = Revision7Record(bigger);
    ASSERT_TRUE(m_calibration->ReadFromBuffer(next.data(), static_cast<std::int32_t>(next.size())));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size = {2000, 2000};
        ::setrlimit(RLIMIT_FSIZE, &size);
        int code = 1;
        try
        {
            m_calibration->SaveToFile(path.c_str());
        }
        catch (CError* error)
        {
            code = TakeErrorText(error).find("Could not write the calibration file") != std::string::npos ? 0
                                                                                                          : 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Contents(path), record);
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(m_folder), std::filesystem::directory_iterator()),
        1);
}
