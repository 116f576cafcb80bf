#include "device/controllers/PersistentStoreController.h"
#include "device/controllers/ScannerUserPrompt.h"
#include "device/parts/tests/PartSimulatorFixture.h"
#include "device/simulator/SimulatedEeprom.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <chrono>
#include <cstring>
#include <future>

namespace
{
void StoreU32Bytes(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
    {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

using Bytes = std::vector<std::uint8_t>;
constexpr const char* kNullPointer = "NULL pointer in VALIDATE_POINTER_VX";
constexpr std::uint8_t kEepromKind = 1;

class CScriptedPrompt : public IScannerUserPrompt
{
public:
    explicit CScriptedPrompt(bool answer, std::function<void()> whileAsked = {})
        : m_answer(answer), m_whileAsked(std::move(whileAsked))
    {
    }
    bool AskYesNo(const std::string& text) override
    {
        m_questions.push_back(text);
        if (m_whileAsked)
        {
            m_whileAsked();
        }
        return m_answer;
    }
    void Inform(const std::string& text) override { m_notices.push_back(text); }

    std::vector<std::string> m_questions;
    std::vector<std::string> m_notices;

private:
    bool m_answer;
    std::function<void()> m_whileAsked;
};

class PersistentStoreControllerTest : public CPartSimulatorFixture
{
protected:
    void SetUp() override
    {
        CPartSimulatorFixture::SetUp();
        m_eeprom = std::make_unique<CSimulatedEeprom>(*m_scanner, 8);
        m_scanner->SetMemory(kEepromKind, CPersistentStoreController::kSelfTestArea, Bytes(128 * 1024, 0xA5));
        m_store = new CPersistentStoreController(0x200, CRefPtr<IDeviceCommandMonitor>(m_monitor));
        m_store->Initialize();
    }
    void TearDown() override
    {
        CScannerUserPrompt::Install(nullptr);
        m_store = nullptr;
        CPartSimulatorFixture::TearDown();
        m_eeprom.reset();
    }

    Bytes Area(std::uint8_t area) const { return m_scanner->GetMemory(kEepromKind, area); }
    std::string File(const char* name, const Bytes& bytes = {}) const
    {
        const std::string path = m_folder.Path() + "/" + name;
        if (!bytes.empty())
        {
            WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
        }
        return path;
    }

    // A boot-code image: the prefix, the sum marker, the build-time marker and text, padded to whole
    // words and closed by the word that makes the sum 0xFFFF.
    static Bytes BootCode(const std::string& prefix, const std::string& buildTime)
    {
        std::string text = prefix + "~SumOfWords:" + std::string("CompilationTime\0", 16) + buildTime;
        Bytes code(text.begin(), text.end());
        if (code.size() % 2)
        {
            code.push_back(0);
        }
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < code.size(); i += 2)
        {
            sum += code[i] | code[i + 1] << 8;
            sum = sum >= 0x10000 ? (sum & 0xFFFF) + 1 : sum;
        }
        const std::uint32_t closing = 0xFFFF - sum;
        code.push_back(static_cast<std::uint8_t>(closing));
        code.push_back(static_cast<std::uint8_t>(closing >> 8));
        return code;
    }

    CScratchFolder m_folder;
    std::unique_ptr<CSimulatedEeprom> m_eeprom;
    CRefPtr<CPersistentStoreController> m_store;
};

TEST(PersistentStoreBuildTime, ParsesEveryMonthAndToleratesShortTexts)
{
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"Jan  1 2008 00:00", 801010000}, {"Feb  7 2007 14:05:33", 702071405},
        {"Mar  1 2008 00:00", 803010000}, {"Apr  1 2008 00:00", 804010000},
        {"May  1 2008 00:00", 805010000}, {"Jun 30 2008 09:15", 806300915},
        {"Jul  1 2008 00:00", 807010000}, {"Aug  1 2008 00:00", 808010000},
        {"Sep  1 2008 00:00", 809010000}, {"Oct  1 2008 00:00", 810010000},
        {"Nov  1 2008 00:00", 811010000}, {"Dec 31 2009 23:59", 912312359},
        {"Xyz  1 2008 00:00", 0},         {"", 0},
        {"Feb  7 20", 2070000},
    };
    for (const auto& [text, expected] : cases)
    {
        EXPECT_EQ(CPersistentStoreController::ParseCompilationTime(text), expected) << text;
    }
    EXPECT_EQ(CPersistentStoreController::ParseCompilationTime(static_cast<const char*>(nullptr)), 0u);
}

TEST(PersistentStoreMarker, GivesTheOffsetAfterTheFirstMarker)
{
    const std::string buffer = "ab~SumOfWords:cd~SumOfWords:";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
    const std::tuple<std::size_t, const char*, std::int64_t> cases[] = {
        {buffer.size(), "~SumOfWords:", 14},
        {buffer.size(), "ab", 2},
        {buffer.size(), "zz", -1},
        {3, "~SumOfWords:", -1},
        {0, "a", -1},
    };
    for (const auto& [size, marker, expected] : cases)
    {
        EXPECT_EQ(CPersistentStoreController::FindMarker(bytes, size, marker, std::strlen(marker)), expected)
            << marker << " in " << size;
    }
}

TEST_F(PersistentStoreControllerTest, SettersChangeTheCopyUntilStoredAndKeepTheRestOfTheArea)
{
    Bytes area(256, 0);
    area[21] = ' ';
    StoreU32Bytes(area, 16, 4242);
    std::fill(area.begin() + 176, area.end(), 0x5C);
    m_scanner->SetMemory(kEepromKind, CPersistentStoreController::kSysInfoArea, area);

    CSerialNmbr serial;
    m_store->GetSerialNumber(serial);
    EXPECT_STREQ(serial.GetText(), "4242");

    EXPECT_EQ(ErrorChain([&] { m_store->SetMajorRevision(256); }),
              (std::vector<std::string>{"Error in method SetMajorRevision()",
                                        "Range error converting (  256.00) to BYTE."}));
    m_store->SetMajorRevision(255);
    m_store->SetProductID(0x01020304);
    m_store->SetSerialNumber("1234567");
    EXPECT_EQ(m_store->GetMajorRevision(), 255);
    EXPECT_EQ(Area(CPersistentStoreController::kSysInfoArea), area);

    m_store->StoreSettings();
    const Bytes stored = Area(CPersistentStoreController::kSysInfoArea);
    EXPECT_EQ(stored[12], 255);
    EXPECT_EQ(Bytes(stored.begin() + 8, stored.begin() + 12), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(Bytes(stored.begin() + 16, stored.begin() + 20), (Bytes{0x07, 0x87, 0, 0}));
    EXPECT_EQ(std::string(stored.begin() + 21, stored.begin() + 36),
              std::string("1234567\0\0\0\0\0\0\0\0", 15));
    EXPECT_EQ(Bytes(stored.begin() + 176, stored.end()), Bytes(80, 0x5C));
    EXPECT_EQ(m_store->GetSerialNumber(), 34567);
    EXPECT_EQ(m_store->GetMajorRevision(), 255);
}

TEST_F(PersistentStoreControllerTest, CalibrationBlocksAreBoundedBothWays)
{
    const Bytes full(2040, 0x42);
    m_store->StoreCalibration(full.data(), 2040, 1);
    std::uint32_t length = 0;
    EXPECT_EQ(m_store->GetCalibration(1, length), full);
    EXPECT_EQ(length, 2040u);

    const Bytes tooBig(2041, 1);
    const std::string bigFile = File("big.cal", tooBig);
    const std::string smallFile = File("small.cal", Bytes{9, 8, 7});
    struct SCase
    {
        std::function<void()> call;
        std::vector<std::string> chain;
    };
    const SCase cases[] = {
        {[&] { m_store->StoreCalibration(tooBig.data(), 2041, 0); },
         {"Error in Store Calibration from memory.", "Calibration size is too big!"}},
        {[&] { m_store->StoreCalibration(full.data(), 10, 2); },
         {"Error in Store Calibration from memory.", "Invalid Depth Range!"}},
        {[&] { m_store->StoreCalibration(bigFile.c_str(), 0); },
         {"Error in StoreCalibration from file.", "Calibration size is too big!"}},
        {[&] { m_store->StoreCalibration(File("absent.cal").c_str(), 0); },
         {"Error in StoreCalibration from file.", "Error opening calibration file."}},
        {[&] { m_store->GetCalibration(-1, length); }, {"Error in GetCalibration()", "Invalid Depth Range!"}},
        // An erased area promises 0xFFFFFFFF bytes.
        {[&] { m_store->GetCalibration(0, length); },
         {"Error in GetCalibration()",
          "Calibration length 4294967295 is larger than a calibration block holds (2040)"}},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(ErrorChain(c.call), c.chain);
    }
    EXPECT_EQ(Area(3), Bytes(2048, 0xFF));

    m_store->StoreCalibration(smallFile.c_str(), 0);
    EXPECT_EQ(m_store->GetCalibration(0, length), (Bytes{9, 8, 7}));
}

TEST_F(PersistentStoreControllerTest, SystemInformationFilesOfTheWrongSizeAreRefused)
{
    const std::pair<std::size_t, const char*> cases[] = {{1, "SystemInfo file wrong size"},
                                                         {175, "SystemInfo file wrong size"},
                                                         {177, "SystemInfo file wrong size"},
                                                         {1 << 20, "SystemInfo file wrong size"}};
    Bytes record(176, 0);
    for (const auto& [size, message] : cases)
    {
        const std::string path = File("sysinfo.bin", Bytes(size, 7));
        EXPECT_EQ(ErrorChain([&] { m_store->ReadSysInfo(path.c_str(), record.data()); }),
                  (std::vector<std::string>{"Error in ReadSysInfo from file.", message}))
            << size;
    }
    EXPECT_EQ(
        ErrorChain([&] { m_store->ReadSysInfo(File("absent").c_str(), nullptr); }),
        (std::vector<std::string>{"Error in ReadSysInfo from file.", "Error opening SystemInfo file."}));
    EXPECT_EQ(record, Bytes(176, 0));

    Bytes written(176);
    for (std::size_t i = 0; i < written.size(); ++i)
    {
        written[i] = static_cast<std::uint8_t>(i);
    }
    const std::string path = File("copy.bin");
    m_store->WriteSysInfo(path.c_str(), written.data());
    m_store->ReadSysInfo(path.c_str(), record.data());
    EXPECT_EQ(record, written);
}

TEST_F(PersistentStoreControllerTest, AFullDiskLeavesTheLastGoodSystemInformationFile)
{
    const std::string path = File("kept.bin", Bytes(176, 0x11));
    const Bytes fresh(176, 0x22);
    const int status = RunWithFileSizeLimit(
        100,
        [&]
        {
            const bool failed =
                !ErrorChain([&] { m_store->WriteSysInfo(path.c_str(), fresh.data()); }).empty();
            return failed ? 0 : 1;
        });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFileBytes(path), std::string(176, 0x11));
    EXPECT_EQ(NamesIn(m_folder.Path()), std::vector<std::string>{"kept.bin"});
}

TEST_F(PersistentStoreControllerTest, MotorDescriptorIsWrittenOnlyWhenItDiffersBeyondTheKeptWords)
{
    Bytes device(1864, 0);
    StoreU32Bytes(device, 0, 0xC9200001);
    StoreU32Bytes(device, 640, 4000);
    StoreU32Bytes(device, 500, static_cast<std::uint32_t>(-3999));
    StoreU32Bytes(device, 660, 12);
    m_scanner->SetMemory(kEepromKind, CPersistentStoreController::kMotorDescriptorArea, device);

    const std::string fetched = File("fetched.md");
    m_store->FetchMotorDescriptor(fetched.c_str());
    EXPECT_EQ(ReadFileBytes(fetched), std::string(device.begin(), device.end()));

    Bytes keptOnly = device;
    StoreU32Bytes(keptOnly, 500, 0);
    StoreU32Bytes(keptOnly, 660, 0);
    StoreU32Bytes(keptOnly, 664, 77);
    Bytes changed = device;
    changed[100] = 1;
    const std::pair<Bytes, bool> cases[] = {{device, false}, {keptOnly, false}, {changed, true}};
    for (const auto& [file, written] : cases)
    {
        EXPECT_EQ(m_store->StoreMotorDescriptor(File("new.md", file).c_str()), written);
    }
    EXPECT_EQ(Area(CPersistentStoreController::kMotorDescriptorArea), changed);
    EXPECT_EQ(ErrorChain([&] { m_store->StoreMotorDescriptor(File("short.md", Bytes(1863, 0)).c_str()); }),
              (std::vector<std::string>{"Error in StoreMotorDescriptor from file.",
                                        "MotorDescriptor file wrong size"}));
}

TEST_F(PersistentStoreControllerTest, BootCodeIsWrittenOnlyWhenSoundNewerAndAccepted)
{
    const Bytes good = BootCode("", "Feb  7 2007 14:05:33");
    Bytes corrupt = good;
    corrupt[0] ^= 1;
    const struct
    {
        const char* name;
        Bytes code;
        std::uint32_t current;
    } refused[] = {
        {"same version", good, 702071405},
        {"corrupt", corrupt, 0},
        {"odd marker", BootCode("x", "Feb  7 2007 14:05:33"), 0},
        {"unknown month", BootCode("", "Xyz  7 2007 14:05:33"), 0},
        {"too old", BootCode("", "Jan  7 2007 14:05:33"), 0},
        {"too large", Bytes(65537, 0), 0},
    };
    CScriptedPrompt yes(true);
    CScannerUserPrompt::Install(&yes);
    for (const auto& c : refused)
    {
        EXPECT_FALSE(
            m_store->UpdateBootCode(File("boot.bl", c.code).c_str(), CSerialNmbr("SN1"), c.current, false))
            << c.name;
    }
    EXPECT_TRUE(yes.m_questions.empty());
    EXPECT_FALSE(m_store->UpdateBootCode(File("absent.bl").c_str(), CSerialNmbr("SN1"), 0, false));

    // Without a user the question is answered no.
    CScannerUserPrompt::Install(nullptr);
    EXPECT_FALSE(
        m_store->UpdateBootCode(File("boot.bl", good).c_str(), CSerialNmbr("SN1"), 702000000, false));
    EXPECT_EQ(Area(CPersistentStoreController::kBootCodeArea), Bytes(2048, 0xFF));
}

TEST_F(PersistentStoreControllerTest, BootCodeUpdateAsksAndPausesWithoutHoldingTheLock)
{
    const Bytes good = BootCode("", "Feb  7 2007 14:05:33");
    const std::string path = File("boot.bl", good);
    // Another user of the controller gets through while the user is asked and while the scanner
    // takes the code.
    const auto otherUserGetsThrough = [&]
    {
        return std::async(std::launch::async, [&] { return m_store->GetStorageSize(); })
                   .wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    };
    bool freeWhileAsked = false;
    CScriptedPrompt yes(true, [&] { freeWhileAsked = otherUserGetsThrough(); });
    CScannerUserPrompt::Install(&yes);

    auto update =
        std::async(std::launch::async, [&]
                   { return m_store->UpdateBootCode(path.c_str(), CSerialNmbr("SN7"), 702000000, false); });
    ASSERT_TRUE(Eventually(
        [&]
        {
            const Bytes area = Area(CPersistentStoreController::kBootCodeArea);
            return area.size() >= good.size() && std::equal(good.begin(), good.end(), area.begin());
        }));
    EXPECT_TRUE(otherUserGetsThrough());
    ASSERT_EQ(update.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(update.get());
    EXPECT_TRUE(freeWhileAsked);
    EXPECT_EQ(yes.m_questions,
              std::vector<std::string>{"New BootCode firmware is available\nfor Scanner #SN7.\nThe "
                                       "update takes about 6 seconds.\nOK to update?"});
    EXPECT_EQ(yes.m_notices, std::vector<std::string>{"BootCode update is complete.\n"});

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_store->UpdateBootCode(path.c_str(), CSerialNmbr(), 0, true));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5500));
    EXPECT_EQ(yes.m_questions.size(), 1u);
}

TEST_F(PersistentStoreControllerTest, ExpandedTestPassesAndGivesTheFreeSpaceItsBytesBack)
{
    TestReport report;
    m_store->ExpandedTest(0, report);
    EXPECT_EQ(report.GetPassed(), 1);
    EXPECT_EQ(report.GetResult(), "EEPROM has passed extended test.");
    EXPECT_EQ(report.GetValue(), 1.0f);
    EXPECT_EQ(Area(CPersistentStoreController::kSelfTestArea), Bytes(128 * 1024, 0xA5));
}

TEST_F(PersistentStoreControllerTest, EveryDeviceOperationNeedsThePart)
{
    CRefPtr<CPersistentStoreController> bare =
        new CPersistentStoreController(0x200, CRefPtr<IDeviceCommandMonitor>(m_monitor));
    std::uint32_t length = 4;
    TestReport report;
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { bare->Read(length, 0, 2); }, "Error in method Read()"},
        {[&] { bare->GetMajorRevision(); }, "Error in method GetMajorRevision()"},
        {[&] { bare->GetStorageSize(); }, "Error in method GetStorageSize()"},
        {[&] { bare->ExpandedTest(0, report); }, "Error in method ExpandedTest()"},
        {[&] { bare->UpdateBootCode("x", CSerialNmbr(), 0, true); }, "Error in UpdateBootCode()"},
    };
    for (const auto& [call, context] : cases)
    {
        const std::vector<std::string> chain = ErrorChain(call);
        ASSERT_FALSE(chain.empty()) << context;
        EXPECT_EQ(chain.front(), context);
        EXPECT_EQ(chain.back(), kNullPointer);
    }
    EXPECT_EQ(report.GetResult(), "");
}
} // namespace
