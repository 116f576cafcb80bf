#include "shared/system/SettingsINI.h"

#include "shared/platform/IPlatformLock.h"
#include "shared/system/ISettingsManager.h"
#include "shared/system/SettingsManager.h"
#include "shared/system/System.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"
#include "shared/system/tests/RaisedError.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace
{
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string Value(CSettingsINI& settings, const char* name)
{
    char buffer[2048] = {};
    settings.GetString(name, buffer, sizeof buffer, true);
    return buffer;
}

// Runs the call, which must raise a framework error, and returns the messages of its chain.
template <class Call> std::vector<std::string> RaisedChain(Call call)
{
    const std::unique_ptr<CError> error = Raised(call);
    if (!error)
    {
        ADD_FAILURE() << "no error was raised";
    }
    return MessageChain(error.get());
}

// A settings manager whose mutex is always held by somebody else.
class CBusySettingsManager : public CRefCounted, public ISettingsManager
{
public:
    IPlatformLock* Lock(std::int32_t) override
    {
        ++m_calls;
        return nullptr;
    }
    std::atomic<int> m_calls{0};
};

class SettingsINITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_system = new CSystem();
        SystemSetCurrentRegistry(m_system.Get());
        m_system->Initialize();
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = fs::temp_directory_path() /
                   ("orvelle-settings-" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                    test->name());
        fs::create_directories(m_folder);
        m_settings = new CSettingsINI();
    }
    void TearDown() override
    {
        m_settings.Release();
        SystemSetCurrentRegistry(nullptr);
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    std::string File(const char* name) const { return (m_folder / name).string(); }

    CRefPtr<CSystem> m_system;
    fs::path m_folder;
    CRefPtr<CSettingsINI> m_settings;
};

TEST_F(SettingsINITest, WritesOneCrLfLinePerSettingSortedByteWise)
{
    m_settings->SetInt("b", 2);
    m_settings->SetInt("a", 1);
    m_settings->SetString("B", "upper case sorts first");
    m_settings->SetString("a b", "x");

    m_settings->WriteToFile(File("out.ini").c_str());

    EXPECT_EQ("B = upper case sorts first\r\na = 1\r\na b = x\r\nb = 2\r\n", ReadBytes(File("out.ini")));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()));
}

TEST_F(SettingsINITest, WrittenFileReadsBackToTheSameSettings)
{
    m_settings->SetString("path", "/home/user/scans");
    m_settings->SetDouble("depth", 12.5);
    m_settings->SetBool("enabled", true);
    m_settings->SetString("formula", "a = b = c");
    m_settings->SetString("empty", "");
    m_settings->WriteToFile(File("round.ini").c_str());

    CRefPtr<CSettingsINI> copy = new CSettingsINI();
    copy->ReadFromFile(File("round.ini").c_str(), true);

    ASSERT_EQ(m_settings->GetCount(), copy->GetCount());
    for (std::int32_t i = 0; i < copy->GetCount(); ++i)
    {
        char name[64] = {};
        char expectedName[64] = {};
        ASSERT_TRUE(copy->GetNameAt(i, name, sizeof name, true));
        ASSERT_TRUE(m_settings->GetNameAt(i, expectedName, sizeof expectedName, true));
        EXPECT_STREQ(expectedName, name);
        EXPECT_EQ(Value(*m_settings, name), Value(*copy, name)) << name;
    }
}

TEST_F(SettingsINITest, ReadsTheSettingsGrammarWithCrLfOrLfLineEnds)
{
    const struct
    {
        const char* bytes;
        const char* name;
        const char* value;
    } cases[] = {
        {"  size =  42  \r\n", "size", "42"},
        {"equation = a=b\r\n", "equation", "a=b"},
        {"\tname\t=\tvalue with blanks\t\n", "name", "value with blanks"},
        {"first = 1\r\nlast = 5", "last", "5"},
        {"first = 1\n\n  \r\nsecond = 2\n", "second", "2"},
        {"twice = 1\r\ntwice = 2\r\n", "twice", "2"},
        {"blank =\r\n", "blank", ""},
    };
    for (const auto& c : cases)
    {
        WriteBytes(File("in.ini"), c.bytes);
        m_settings->ReadFromFile(File("in.ini").c_str(), true);
        EXPECT_TRUE(m_settings->HasValue(c.name)) << c.bytes;
        EXPECT_EQ(c.value, Value(*m_settings, c.name)) << c.bytes;
    }
}

TEST_F(SettingsINITest, ReadingKeepsOtherSettingsUnlessClearingFirst)
{
    WriteBytes(File("in.ini"), "fromFile = 1\r\n");
    m_settings->SetInt("kept", 7);

    m_settings->ReadFromFile(File("in.ini").c_str(), false);
    EXPECT_EQ(7, m_settings->GetInt("kept", true, 0));
    EXPECT_EQ(1, m_settings->GetInt("fromFile", true, 0));

    m_settings->ReadFromFile(File("in.ini").c_str(), true);
    EXPECT_FALSE(m_settings->HasValue("kept"));
    EXPECT_EQ(1, m_settings->GetCount());
}

TEST_F(SettingsINITest, UnsoundLinesStopTheReadWithAnErrorAfterTheSoundOnes)
{
    const std::string longToken(1024, 'x');
    const struct
    {
        std::string bytes;
        const char* cause;
    } cases[] = {
        {"a = 1\r\n = 5\r\nb = 2\r\n",
         "Line 2 of the settings file: %s has no name before its '='; the settings before it were read."},
        {"a = 1\r\n" + longToken + " = 5\r\nb = 2\r\n",
         "Line 2 of the settings file: %s holds a name or value longer than 1023 bytes; the settings before "
         "it "
         "were read."},
        {"a = 1\r\nname = " + longToken + "\r\nb = 2\r\n",
         "Line 2 of the settings file: %s holds a name or value longer than 1023 bytes; the settings before "
         "it "
         "were read."},
    };
    const std::string file = File("bad.ini");
    for (const auto& c : cases)
    {
        WriteBytes(file, c.bytes);
        const std::vector<std::string> chain =
            RaisedChain([&] { m_settings->ReadFromFile(file.c_str(), true); });
        ASSERT_EQ(2u, chain.size()) << c.bytes;
        EXPECT_EQ(FormatText("Generic exception. Unable to retrieve settings from file: %s.", file.c_str()),
                  chain[0]);
        EXPECT_EQ(FormatText(c.cause, file.c_str()), chain[1]);
        EXPECT_EQ(1, m_settings->GetInt("a", true, 0));
        EXPECT_FALSE(m_settings->HasValue("b"));
    }
}

TEST_F(SettingsINITest, LinesWithoutEqualsAreReportedAndSkipped)
{
    const struct
    {
        const char* bytes;
        std::vector<std::pair<std::string, std::string>> settings;
        std::vector<int> reportedLines;
    } cases[] = {
        {"a = 1\r\nnot a setting\r\nb = 2\r\nc = 3\r\n", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, {2}},
        {"stray\r\na = 1\r\n", {{"a", "1"}}, {1}},
        {"a = 1\r\nb = 2\r\nstray at the end", {{"a", "1"}, {"b", "2"}}, {3}},
        {"a = 1\nstray\n\nb = 2\n", {{"a", "1"}, {"b", "2"}}, {2}},
        {"a = 1\r\n   \r\n\t \r\nb = 2\r\n", {{"a", "1"}, {"b", "2"}}, {}},
        {"[General]\r\na = 1\r\n[Other]\r\nb = 2\r\n", {{"a", "1"}, {"b", "2"}}, {1, 3}},
        {"; a comment\r\n# another\r\na = 1\r\n", {{"a", "1"}}, {1, 2}},
    };
    CRecordingErrorObserver observer;
    m_system->GetErrorManager()->SetObserver(&observer);
    const std::string file = File("stray.ini");
    std::size_t seen = 0;
    for (const auto& c : cases)
    {
        WriteBytes(file, c.bytes);
        m_settings->ReadFromFile(file.c_str(), true);

        std::vector<std::pair<std::string, std::string>> settings;
        for (std::int32_t i = 0; i < m_settings->GetCount(); ++i)
        {
            char name[64] = {};
            char value[64] = {};
            m_settings->GetNameAt(i, name, sizeof name, true);
            m_settings->GetValueAt(i, value, sizeof value, true);
            settings.emplace_back(name, value);
        }
        EXPECT_EQ(c.settings, settings) << c.bytes;

        const std::vector<SHandledError> handled = observer.Handled();
        std::vector<std::string> reported;
        for (std::size_t i = seen; i < handled.size(); ++i)
        {
            EXPECT_EQ("SettingsINI", handled[i].topic);
            EXPECT_EQ(eSeveritySilent, handled[i].severity);
            EXPECT_EQ("ISettingsError", handled[i].key);
            reported.push_back(handled[i].message);
        }
        seen = handled.size();
        std::vector<std::string> expected;
        for (int line : c.reportedLines)
        {
            expected.push_back(FormatText(
                "Line %d of the settings file: %s has no '=' after its name; the line was skipped.", line,
                file.c_str()));
        }
        EXPECT_EQ(expected, reported) << c.bytes;
    }
    m_system->GetErrorManager()->SetObserver(nullptr);
}

TEST_F(SettingsINITest, TokensUpTo1023BytesAreRead)
{
    const std::string value(1023, 'v');
    WriteBytes(File("in.ini"), "long = " + value + "\r\n" + std::string(1023, 'n') + "=1\n");
    m_settings->ReadFromFile(File("in.ini").c_str(), true);
    EXPECT_EQ(value, Value(*m_settings, "long"));
    EXPECT_TRUE(m_settings->HasValue(std::string(1023, 'n').c_str()));
}

TEST_F(SettingsINITest, MissingFileRaisesAndLeavesTheSettings)
{
    m_settings->SetInt("kept", 7);
    const std::string file = File("missing.ini");

    const std::vector<std::string> chain =
        RaisedChain([&] { m_settings->ReadFromFile(file.c_str(), false); });

    ASSERT_EQ(1u, chain.size());
    EXPECT_EQ(FormatText("Unable to open the file: %s to read the settings from.", file.c_str()), chain[0]);
    EXPECT_EQ(7, m_settings->GetInt("kept", true, 0));
}

TEST_F(SettingsINITest, WriteReplacesTheFileWholeAndKeepsItsPermissions)
{
    const std::string file = File("settings.ini");
    WriteBytes(file, "old = 1\r\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    m_settings->SetInt("new", 2);

    m_settings->WriteToFile(file.c_str());

    EXPECT_EQ("new = 2\r\n", ReadBytes(file));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(file).permissions());
    EXPECT_EQ(1, std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()));
}

TEST_F(SettingsINITest, WriteIntoAMissingFolderRaisesTheOpenError)
{
    const std::string file = (m_folder / "no such folder" / "settings.ini").string();
    m_settings->SetInt("a", 1);

    const std::vector<std::string> chain = RaisedChain([&] { m_settings->WriteToFile(file.c_str()); });

    ASSERT_EQ(1u, chain.size());
    EXPECT_EQ(FormatText("Unable to open the file: %s to write the settings to.", file.c_str()), chain[0]);
}

TEST_F(SettingsINITest, WriteFailsWithoutTouchingTheFileWhenTheSettingsMutexIsBusy)
{
    const std::string file = File("settings.ini");
    WriteBytes(file, "old = 1\r\n");
    CRefPtr<CBusySettingsManager> busy = new CBusySettingsManager();
    m_system->SetSettingsManager(busy.Get());
    m_settings->SetInt("new", 2);

    const std::vector<std::string> chain = RaisedChain([&] { m_settings->WriteToFile(file.c_str()); });

    ASSERT_EQ(2u, chain.size());
    EXPECT_EQ("Unable to export the settings to the specified file.  Unknown Exception.", chain[0]);
    EXPECT_EQ(
        FormatText("Timed out after 5000 ms waiting for the settings lock; the file: %s was left unchanged.",
                   file.c_str()),
        chain[1]);
    EXPECT_EQ("old = 1\r\n", ReadBytes(file));

    // Files are replaced whole, so a read goes on without the mutex.
    m_settings->ReadFromFile(file.c_str(), true);
    EXPECT_EQ(1, m_settings->GetInt("old", true, 0));
    EXPECT_EQ(2, busy->m_calls.load());
}

TEST_F(SettingsINITest, SettingsManagerLockTimesOutWhileAnotherThreadHoldsTheMutex)
{
    CRefPtr<ISettingsManager> manager = m_system->GetSettingsManager();
    ASSERT_TRUE(manager);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder(
        [&]
        {
            IPlatformLock* mutex = manager->Lock(1000);
            held = mutex != nullptr;
            while (!release)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (mutex)
            {
                mutex->Unlock();
            }
        });
    while (!held)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    EXPECT_EQ(nullptr, manager->Lock(20));

    release = true;
    holder.join();
    IPlatformLock* mutex = manager->Lock(1000);
    ASSERT_NE(nullptr, mutex);
    mutex->Unlock();
}

TEST_F(SettingsINITest, SettersWriteTheirTextForms)
{
    m_settings->SetBoolFromInt("fromTwo", 2);
    m_settings->SetBoolFromInt("fromOne", 1);
    m_settings->SetDouble("double", 0.123456789);
    m_settings->SetDouble("big", 1234567.0);
    m_settings->SetFloat("float", 0.1f);
    m_settings->SetInt("negative", -42);
    m_settings->SetUInt("unsigned", 4294967295u);
    m_settings->SetULong("unsignedLong", 7u);
    m_settings->SetBool("no", false);

    EXPECT_EQ("false", Value(*m_settings, "fromTwo"));
    EXPECT_EQ("true", Value(*m_settings, "fromOne"));
    EXPECT_EQ("0.123457", Value(*m_settings, "double"));
    EXPECT_EQ("1.23457e+06", Value(*m_settings, "big"));
    EXPECT_EQ("0.1", Value(*m_settings, "float"));
    EXPECT_EQ("-42", Value(*m_settings, "negative"));
    EXPECT_EQ("4294967295", Value(*m_settings, "unsigned"));
    EXPECT_EQ("7", Value(*m_settings, "unsignedLong"));
    EXPECT_EQ("false", Value(*m_settings, "no"));
}

TEST_F(SettingsINITest, TypedGettersConvertOrFallBackToTheDefault)
{
    m_settings->SetString("rounds", "2.6");
    m_settings->SetString("letters", "abc");
    m_settings->SetString("huge", "3000000000");
    m_settings->SetString("minus", "-5");
    EXPECT_EQ(3, m_settings->GetInt("rounds", true, -1));
    EXPECT_EQ(0, m_settings->GetInt("letters", true, -1));
    EXPECT_EQ(-1, m_settings->GetInt("huge", true, -1));
    EXPECT_EQ(3000000000u, m_settings->GetUInt("huge", true, 1));
    EXPECT_EQ(0u, m_settings->GetUInt("minus", true, 1));
    EXPECT_EQ(0u, m_settings->GetULong("minus", true, 1));
    EXPECT_FLOAT_EQ(2.6f, m_settings->GetFloat("rounds", true, -1.0f));
    EXPECT_DOUBLE_EQ(2.6, m_settings->GetDouble("rounds", true, -1.0));
    // A value that is not a number gives the default for every numeric type.
    m_settings->SetString("notANumber", "nan");
    EXPECT_EQ(-1, m_settings->GetInt("notANumber", true, -1));
    EXPECT_FLOAT_EQ(-1.0f, m_settings->GetFloat("notANumber", true, -1.0f));
    EXPECT_DOUBLE_EQ(-1.0, m_settings->GetDouble("notANumber", true, -1.0));

    const struct
    {
        const char* text;
        bool expected;
    } bools[] = {{"TRUE", true},   {"1", true},  {"0.5", true}, {"-2", true},
                 {"false", false}, {"0", false}, {"no", false}, {"FaLsE", false}};
    for (const auto& b : bools)
    {
        m_settings->SetString("flag", b.text);
        EXPECT_EQ(b.expected, m_settings->GetBool("flag", true, !b.expected)) << b.text;
    }

    EXPECT_EQ(17, m_settings->GetInt("absent", false, 17));
    EXPECT_TRUE(m_settings->GetBool("absent", false, true));
    const std::vector<std::string> chain = RaisedChain([&] { m_settings->GetInt("absent", true, 17); });
    ASSERT_EQ(1u, chain.size());
    EXPECT_EQ("Could not find value: absent.", chain[0]);
}

TEST_F(SettingsINITest, StringsAreCutToTheBufferAndIndexesPastTheEndAreReported)
{
    m_settings->SetString("a", "0123456789012345678901234567890123456789");
    m_settings->SetString("b", "second");
    char buffer[16];
    EXPECT_EQ(buffer, m_settings->GetString("a", buffer, sizeof buffer, true));
    EXPECT_STREQ("012345678901234", buffer);
    m_settings->GetString("absent", buffer, sizeof buffer, false);
    EXPECT_STREQ("", buffer);

    EXPECT_TRUE(m_settings->GetValueAt(1, buffer, sizeof buffer, true));
    EXPECT_STREQ("second", buffer);
    EXPECT_FALSE(m_settings->GetNameAt(2, buffer, sizeof buffer, false));
    EXPECT_FALSE(m_settings->GetValueAt(-1, buffer, sizeof buffer, false));
    EXPECT_STREQ("second", buffer);
    EXPECT_EQ(std::vector<std::string>{"Could not find entry at index: 2."},
              RaisedChain([&] { m_settings->GetNameAt(2, buffer, sizeof buffer, true); }));
    EXPECT_EQ(std::vector<std::string>{"Could not find value at index: 2."},
              RaisedChain([&] { m_settings->GetValueAt(2, buffer, sizeof buffer, true); }));
}

TEST(SettingsINIWithoutRegistryTest, StoreWithoutLockFailsEveryLockedOperation)
{
    SystemSetCurrentRegistry(nullptr);
    CRefPtr<CSettingsINI> settings = new CSettingsINI();
    try
    {
        settings->SetInt("a", 1);
        FAIL() << "a store without lock must not change";
    }
    catch (CNullPointerError* error)
    {
        delete error;
    }
    EXPECT_EQ(0, settings->GetCount());
}

TEST(NumberConversionTest, WholeNumbersRoundHalfTowardZeroClampSmallAndRefuseLarge)
{
    const struct
    {
        double value;
        bool converts;
        std::int32_t expected;
    } ints[] = {{2.5, true, 2},
                {2.6, true, 3},
                {-2.6, true, -3},
                {-2.5, true, -2},
                {-3e9, true, INT_MIN},
                {2147483647.0, true, INT_MAX},
                {2147483647.5, false, 99},
                {3e9, false, 99},
                {NAN, false, 99}};
    for (const auto& c : ints)
    {
        std::int32_t target = 99;
        EXPECT_EQ(c.converts, ConvertDoubleToInt(c.value, target)) << c.value;
        EXPECT_EQ(c.expected, target) << c.value;
    }

    const struct
    {
        double value;
        bool converts;
        std::uint32_t expected;
    } uints[] = {{-5.0, true, 0u}, {2.6, true, 3u}, {4294967295.0, true, 4294967295u}, {5e9, false, 99u}};
    for (const auto& c : uints)
    {
        std::uint32_t target = 99;
        EXPECT_EQ(c.converts, ConvertDoubleToUInt(c.value, target)) << c.value;
        EXPECT_EQ(c.expected, target) << c.value;
    }

    float f = 1.0f;
    EXPECT_FALSE(ConvertDoubleToFloat(1e39, f));
    EXPECT_EQ(1.0f, f);
    EXPECT_TRUE(ConvertDoubleToFloat(-1e39, f));
    EXPECT_EQ(-FLT_MAX, f);
    EXPECT_TRUE(ConvertDoubleToFloat(33554435.0, f));
    EXPECT_EQ(33554436.0f, f);

    double d = 1.0;
    EXPECT_FALSE(ConvertDoubleToDouble(HUGE_VAL, d));
    EXPECT_EQ(1.0, d);
    EXPECT_TRUE(ConvertDoubleToDouble(-HUGE_VAL, d));
    EXPECT_EQ(-DBL_MAX, d);
    EXPECT_FALSE(ConvertDoubleToDouble(NAN, d));
    EXPECT_EQ(-DBL_MAX, d);
}

TEST(NumberConversionTest, IsNearlyZeroFollowsItsBounds)
{
    const double ulp = std::ldexp(1.0, -52);
    EXPECT_TRUE(IsNearlyZero(10 * ulp, 1.0, 0.0, 10));
    EXPECT_TRUE(IsNearlyZero(-10 * ulp, 1.0, 0.0, 10));
    EXPECT_FALSE(IsNearlyZero(11 * ulp, 1.0, 0.0, 10));
    EXPECT_TRUE(IsNearlyZero(0.5, 1.0, 0.5, 0));
    EXPECT_FALSE(IsNearlyZero(0.0, 1.0, 0.5, 3));
    EXPECT_FALSE(IsNearlyZero(0.0, 1.0, 0.0, 0));
    // A large reference widens the bound: n = trunc(ln 100 - 1) = 3.
    const double bound = std::pow(2.0, 3 / std::log(2.0)) * ulp * 10;
    EXPECT_TRUE(IsNearlyZero(bound, 100.0, 0.0, 10));
    EXPECT_FALSE(IsNearlyZero(bound * 1.01, 100.0, 0.0, 10));
}

TEST(NumberConversionTest, DecimalReadingMatchesTheCRuntimeInTheCLocale)
{
    ASSERT_NE(nullptr, std::setlocale(LC_NUMERIC, "C"));
    const char* texts[] = {"42",
                           "  -7.25xyz",
                           "+3",
                           "--3",
                           "abc",
                           "",
                           ".5",
                           "1e3",
                           "0x1A",
                           "0x",
                           "0x-1",
                           "-0x",
                           "-0xg",
                           "1e999",
                           "-1e999",
                           "1e-999",
                           "inf",
                           "-NaN",
                           "\t\n12",
                           "2.6",
                           "0.000000000000000000000000000000000000000000000000000000000001e-300",
                           "123456789012345678901234567890e300"};
    for (const char* text : texts)
    {
        const double expected = std::strtod(text, nullptr);
        const double actual = ReadDecimalNumber(text);
        if (std::isnan(expected))
        {
            EXPECT_TRUE(std::isnan(actual)) << text;
        }
        else
        {
            EXPECT_EQ(expected, actual) << text;
            EXPECT_EQ(std::signbit(expected), std::signbit(actual)) << text;
        }
    }
}
} // namespace
