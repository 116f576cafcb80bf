#include "shared/platform/Win32DateTime.h"

#include "framework/ui_framework/RefPtr.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/platform/Win32DateTimeError.h"
#include "shared/platform/tests/ScratchEnvironment.h"
#include "shared/system/Text.h"
#include "shared/system/tests/RaisedError.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace
{
CRefPtr<CWin32DateTime> NewDateTime()
{
    CRefPtr<IPlatformDateTime> created = CPlatformFactory::GetSingleton()->CreateDateTime();
    auto* dateTime = dynamic_cast<CWin32DateTime*>(created.Get());
    EXPECT_NE(nullptr, dateTime);
    return CRefPtr<CWin32DateTime>::FromBorrowed(dateTime);
}

CRefPtr<CWin32DateTime> At(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour = 0,
                           std::uint16_t minute = 0, std::uint16_t second = 0, std::uint16_t milliseconds = 0)
{
    CRefPtr<CWin32DateTime> time = NewDateTime();
    EXPECT_TRUE(time->SetSystemTime(SSystemTime{year, month, 0, day, hour, minute, second, milliseconds}));
    return time;
}

std::string Text(CWin32DateTime& time, std::int32_t kind, std::int32_t locale)
{
    CText text;
    time.ToText(text, kind, locale);
    return text.IsEmpty() ? "" : text.GetText();
}

// A different implementation of the interface, which Compare cannot read.
class CForeignDateTime : public CRefCounted, public IPlatformDateTime
{
public:
    void SetToNow() override {}
    std::int32_t Compare(IPlatformDateTime*) override { return 0; }
    std::int64_t GetHours() override { return 0; }
    void ToText(IText&, std::int32_t, std::int32_t) override {}
    bool FromText(const char*, std::int32_t, std::int32_t) override { return false; }
};
} // namespace

TEST(Win32DateTimeTest, ConvertsToAndFromAutomationDates)
{
    struct SCase
    {
        SSystemTime time;
        double date;
        std::uint16_t dayOfWeek;
    };
    const SCase cases[] = {
        {{1899, 12, 0, 30, 0, 0, 0, 0}, 0.0, 6},      {{1900, 1, 0, 1, 0, 0, 0, 0}, 2.0, 1},
        {{1899, 12, 0, 30, 12, 0, 0, 0}, 0.5, 6},     {{1899, 12, 0, 29, 6, 0, 0, 0}, -1.25, 5},
        {{2024, 2, 0, 29, 18, 0, 0, 0}, 45351.75, 4}, {{100, 1, 0, 1, 0, 0, 0, 0}, -657434.0, 5},
    };
    for (const SCase& c : cases)
    {
        double date = 99.0;
        ASSERT_TRUE(CWin32DateTime::SystemTimeToOleDate(c.time, date)) << c.date;
        EXPECT_DOUBLE_EQ(c.date, date);
        SSystemTime back;
        ASSERT_TRUE(CWin32DateTime::OleDateToSystemTime(c.date, back)) << c.date;
        SSystemTime expected = c.time;
        expected.dayOfWeek = c.dayOfWeek;
        EXPECT_EQ(expected, back) << c.date;
    }

    // Before the zero date the fraction still counts forward: -0.5 is noon of the zero date.
    SSystemTime noon;
    ASSERT_TRUE(CWin32DateTime::OleDateToSystemTime(-0.5, noon));
    EXPECT_EQ((SSystemTime{1899, 12, 6, 30, 12, 0, 0, 0}), noon);
    // Rounded to the second, carrying into the next day.
    SSystemTime carried;
    ASSERT_TRUE(CWin32DateTime::OleDateToSystemTime(1.0 - 0.1 / 86400.0, carried));
    EXPECT_EQ((SSystemTime{1899, 12, 0, 31, 0, 0, 0, 0}), carried);

    double date = 0.0;
    SSystemTime ignored;
    EXPECT_FALSE(CWin32DateTime::SystemTimeToOleDate(SSystemTime{99, 12, 0, 31, 0, 0, 0, 0}, date));
    EXPECT_FALSE(CWin32DateTime::SystemTimeToOleDate(SSystemTime{10000, 1, 0, 1, 0, 0, 0, 0}, date));
    EXPECT_FALSE(CWin32DateTime::SystemTimeToOleDate(SSystemTime{2023, 2, 0, 29, 0, 0, 0, 0}, date));
    EXPECT_FALSE(CWin32DateTime::SystemTimeToOleDate(SSystemTime{}, date));
    EXPECT_FALSE(CWin32DateTime::OleDateToSystemTime(-657435.0, ignored));
    EXPECT_FALSE(CWin32DateTime::OleDateToSystemTime(2958466.0, ignored));
    EXPECT_FALSE(CWin32DateTime::OleDateToSystemTime(std::nan(""), ignored));
}

TEST(Win32DateTimeTest, CountsWholeHoursSince1601)
{
    EXPECT_EQ(0, At(1601, 1, 1)->GetHours());
    EXPECT_EQ(25, At(1601, 1, 2, 1, 59, 59, 999)->GetHours());
    EXPECT_EQ(134774 * 24, At(1970, 1, 1)->GetHours());
    EXPECT_EQ((134774 + 19723) * 24 + 23, At(2024, 1, 1, 23, 30)->GetHours());

    // Ninety minutes apart differ by one or two hours, by where the hour boundary falls.
    EXPECT_EQ(1, At(2024, 5, 6, 11, 30)->GetHours() - At(2024, 5, 6, 10, 0)->GetHours());
    EXPECT_EQ(2, At(2024, 5, 6, 12, 15)->GetHours() - At(2024, 5, 6, 10, 45)->GetHours());

    std::unique_ptr<CError> error = Raised([] { NewDateTime()->GetHours(); });
    ASSERT_NE(nullptr, error);
    EXPECT_STREQ("CWin32DateTimeError", error->GetKey());
    EXPECT_STREQ("Couldn't convert from system time to file time.", error->GetRootCause()->GetMessage());
    EXPECT_STREQ("CWin32DateTimeError", error->GetRootCause()->GetKey());
}

TEST(Win32DateTimeTest, TakesTheCurrentTimeInUtc)
{
    // The bounds come from the same clock SetToNow reads: time() may read a coarser one that lags.
    const auto realNow = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<std::time_t>(ts.tv_sec);
    };
    CRefPtr<CWin32DateTime> now = NewDateTime();
    const std::time_t before = realNow();
    now->SetToNow();
    const std::time_t after = realNow();

    std::int64_t fileTime = 0;
    ASSERT_TRUE(CWin32DateTime::SystemTimeToFileTime(now->GetSystemTime(), fileTime));
    constexpr std::int64_t kUnixEpoch = 116444736000000000; // 1970-01-01 as a file time
    EXPECT_GE(fileTime, kUnixEpoch + before * 10'000'000);
    EXPECT_LT(fileTime, kUnixEpoch + (after + 1) * 10'000'000);
    std::tm utc{};
    gmtime_r(&before, &utc);
    EXPECT_EQ(utc.tm_wday, now->GetSystemTime().dayOfWeek);
}

TEST(Win32DateTimeTest, ComparesAtTheResolutionOfFileTimes)
{
    CRefPtr<CWin32DateTime> earlier = NewDateTime();
    earlier->SetToNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CRefPtr<CWin32DateTime> later = NewDateTime();
    later->SetToNow();
    EXPECT_EQ(-1, earlier->Compare(later));
    EXPECT_EQ(1, later->Compare(earlier));
    EXPECT_EQ(0, earlier->Compare(earlier));
    EXPECT_EQ(-1, At(2024, 1, 1, 0, 0, 0, 1)->Compare(At(2024, 1, 1, 0, 0, 0, 2)));
    EXPECT_EQ(0, At(2024, 1, 1, 8)->Compare(At(2024, 1, 1, 8)));

    std::unique_ptr<CError> unset = Raised([&] { earlier->Compare(NewDateTime()); });
    ASSERT_NE(nullptr, unset);
    EXPECT_STREQ("Tried to compare 2 times in method Compare()", unset->GetMessage());
    EXPECT_STREQ("Couldn't convert form system time to file time.", unset->GetRootCause()->GetMessage());

    CRefPtr<CForeignDateTime> foreign = new CForeignDateTime();
    for (IPlatformDateTime* other :
         {static_cast<IPlatformDateTime*>(foreign.Get()), static_cast<IPlatformDateTime*>(nullptr)})
    {
        std::unique_ptr<CError> error = Raised([&] { earlier->Compare(other); });
        ASSERT_NE(nullptr, error);
        EXPECT_STREQ("CWin32DateTimeError", error->GetKey());
        EXPECT_STREQ("CNullPointerError", error->GetRootCause()->GetKey());
    }
}

TEST(Win32DateTimeTest, WritesTheRegionalFormatOfTheLocale)
{
    CScratchEnvironment environment;
    environment.Set("LC_ALL", "de_DE.UTF-8");
    environment.Set("LANG", "en_US.UTF-8");
    CRefPtr<CWin32DateTime> time = At(2024, 1, 2, 15, 4, 5, 678);
    struct SCase
    {
        std::int32_t kind;
        std::int32_t locale;
        const char* text;
    };
    const SCase cases[] = {
        {1, 1033, "1/2/2024 3:04:05 PM"},
        {0, 1033, "1/2/2024 3:04:05 PM"},
        {4, 1033, "1/2/2024"},
        {3, 1033, "3:04:05 PM"},
        {5, 1033, "1/2/2024 3:04:05 PM"},
        {9, 1033, "1/2/2024 3:04:05 PM"},
        {0, 2057, "02/01/2024 15:04:05"},
        {0, 1031, "02.01.2024 15:04:05"},
        {0, 0x10407, "02.01.2024 15:04:05"}, // German with another sort order
        {0, 0x0c07, "02.01.2024 15:04:05"},
        {4, 1041, "2024/01/02"},
        {0, 0x0411 + 0x0400, "2024/01/02 15:04:05"}, // an unknown territory of a known language
        {0, 127, "01/02/2024 15:04:05"},
        {0, 0x0436, "2024-01-02 15:04:05"}, // a language outside the table: ISO 8601
        {0, 0, "02.01.2024 15:04:05"},      // the user's: LC_ALL
        {0, 2, "02.01.2024 15:04:05"},
        {0, 1, "1/2/2024 3:04:05 PM"}, // the system's: LANG
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(c.text, Text(*time, c.kind, c.locale)) << c.kind << " " << c.locale;
    }
    EXPECT_EQ("1/2/2024 12:00:00 AM", Text(*At(2024, 1, 2), 0, 1033));
    EXPECT_EQ("12:30:00 PM", Text(*At(2024, 1, 2, 12, 30), 3, 1033));

    environment.Set("LC_ALL", "C");
    EXPECT_EQ("2024-01-02 15:04:05", Text(*time, 0, 0));
    environment.Unset("LC_ALL");
    environment.Set("LC_TIME", "fr_FR.UTF-8");
    EXPECT_EQ("02/01/2024 15:04:05", Text(*time, 0, 2));
    environment.Set("LC_TIME", "it_CH");
    EXPECT_EQ("02/01/2024 15:04:05", Text(*time, 0, 2)); // the language's first territory

    // A time never set has no text.
    EXPECT_EQ("", Text(*NewDateTime(), 0, 1033));
}

TEST(Win32DateTimeTest, RefusesWhatIsNoLocale)
{
    CRefPtr<CWin32DateTime> time = At(2024, 1, 2, 15, 4, 5);
    for (std::int32_t locale : {-5, 0x00100409})
    {
        std::unique_ptr<CError> error = Raised([&] { Text(*time, 0, locale); });
        ASSERT_NE(nullptr, error) << locale;
        EXPECT_STREQ("Tried to convert the time to the specified text format in method ToText()",
                     error->GetMessage());
        EXPECT_EQ("Tried to create a string from a date with locale " + std::to_string(locale) +
                      " but the VarBstrFromDate function failed.",
                  error->GetRootCause()->GetMessage());
        EXPECT_FALSE(time->FromText("1/2/2024", 0, locale));
    }
}

TEST(Win32DateTimeTest, ReadsWhatItWritesInEveryLocale)
{
    CScratchEnvironment environment;
    environment.Set("LC_ALL", "C");
    CRefPtr<CWin32DateTime> written = At(2031, 11, 9, 23, 59, 58, 500);
    for (std::int32_t locale : {0, 1033, 2057, 1031, 1036, 1043, 1053, 1035, 1038, 1041, 2052, 3081, 127})
    {
        CRefPtr<CWin32DateTime> read = NewDateTime();
        const std::string text = Text(*written, 0, locale);
        ASSERT_TRUE(read->FromText(text.c_str(), 0, locale)) << locale << " " << text;
        EXPECT_EQ((SSystemTime{2031, 11, 0, 9, 23, 59, 58, 0}), read->GetSystemTime())
            << locale << " " << text;
    }
}

TEST(Win32DateTimeTest, ReadsTextsOfEachKind)
{
    CScratchEnvironment environment;
    environment.Set("LC_ALL", "en_US.UTF-8");
    struct SCase
    {
        const char* text;
        std::int32_t kind;
        std::int32_t locale;
        SSystemTime time;
    };
    const SCase cases[] = {
        // The form the support client writes and reads back in the user's locale.
        {"2024-01-02 15:04:05", 0, 2, {2024, 1, 2, 2, 15, 4, 5, 0}},
        {"2024-01-02T15:04:05", 0, 2, {2024, 1, 2, 2, 15, 4, 5, 0}},
        {"1/2/2024 3:04:05 PM", 1, 1033, {2024, 1, 2, 2, 15, 4, 5, 0}},
        {"  1/2/2024   15:04  ", 1, 1033, {2024, 1, 2, 2, 15, 4, 0, 0}},
        {"01-02-24 12:00:00 am", 0, 1033, {2024, 1, 2, 2, 0, 0, 0, 0}},
        {"1/2/45", 0, 1033, {1945, 1, 2, 2, 0, 0, 0, 0}},
        {"2.1.2024 7:08", 0, 1031, {2024, 1, 2, 2, 7, 8, 0, 0}},
        {"2024.01.02. 7:08:09", 0, 1038, {2024, 1, 2, 2, 7, 8, 9, 0}},
        // A time alone lies on the zero date; a date alone at midnight.
        {"10:30:00", 0, 1033, {1899, 12, 6, 30, 10, 30, 0, 0}},
        {"2/29/2024", 0, 1033, {2024, 2, 4, 29, 0, 0, 0, 0}},
        // Kind 3 keeps only the time, kind 4 only the date.
        {"10:30:00", 3, 1033, {1899, 12, 6, 30, 10, 30, 0, 0}},
        {"1/2/2024 3:04:05 PM", 3, 1033, {1899, 12, 6, 30, 15, 4, 5, 0}},
        {"1/2/2024 3:04:05 PM", 4, 1033, {2024, 1, 2, 2, 0, 0, 0, 0}},
    };
    for (const SCase& c : cases)
    {
        CRefPtr<CWin32DateTime> time = NewDateTime();
        ASSERT_TRUE(time->FromText(c.text, c.kind, c.locale)) << c.text;
        EXPECT_EQ(c.time, time->GetSystemTime()) << c.text;
    }
}

TEST(Win32DateTimeTest, KeepsTheTimeWhenTheTextIsNoTime)
{
    CRefPtr<CWin32DateTime> time = At(2020, 6, 7, 8, 9, 10);
    const SSystemTime before = time->GetSystemTime();
    for (const char* text :
         {"not a date", "", "13/45/2024", "2/30/2023", "1/2/2024 25:00", "1/2/2024 10:61",
          "1/2/2024 13:00 PM", "1/2/2024 3:04:05 PM x", "1/2-2024", "12345678/1/1", "1/2/10000"})
    {
        EXPECT_FALSE(time->FromText(text, 0, 1033)) << text;
        EXPECT_EQ(before, time->GetSystemTime()) << text;
    }
    EXPECT_FALSE(time->FromText(nullptr, 0, 1033));
    EXPECT_FALSE(time->FromText(nullptr, 5, 1033));
    EXPECT_EQ(before, time->GetSystemTime());

    // Kind 5 reads nothing and succeeds: an unset time stays unset.
    CRefPtr<CWin32DateTime> unset = NewDateTime();
    EXPECT_TRUE(unset->FromText("1/2/2024", 5, 1033));
    EXPECT_EQ(SSystemTime{}, unset->GetSystemTime());
}

TEST(Win32DateTimeTest, AcceptsOnlyValidTimesFrom1601)
{
    CRefPtr<CWin32DateTime> time = NewDateTime();
    EXPECT_FALSE(time->SetSystemTime(SSystemTime{1600, 12, 0, 31, 0, 0, 0, 0}));
    EXPECT_FALSE(time->SetSystemTime(SSystemTime{2024, 4, 0, 31, 0, 0, 0, 0}));
    EXPECT_FALSE(time->SetSystemTime(SSystemTime{2024, 4, 0, 30, 0, 0, 0, 1000}));
    EXPECT_EQ(SSystemTime{}, time->GetSystemTime());
    ASSERT_TRUE(time->SetSystemTime(SSystemTime{2000, 2, 0, 29, 23, 59, 59, 999}));
    EXPECT_EQ(2, time->GetSystemTime().dayOfWeek);
}
