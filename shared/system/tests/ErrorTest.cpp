#include "shared/system/Error.h"

#include "compat/com/ComError.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
ORVELLE_DECLARE_ERROR(ITestProcessorError, CError);
ORVELLE_DECLARE_ERROR(CTestProcessorError, ITestProcessorError);

// Counts its destructions, to see that deleting the outermost error frees the whole chain.
class CCountedError : public CError
{
public:
    CCountedError(CError* inner, int& destroyed) : CError(inner, "counted"), m_destroyed(destroyed) {}
    ~CCountedError() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

std::string Message(CError& error)
{
    return error.GetMessage();
}

TEST(ErrorTest, NewErrorStartsEmptyAndTakesTheMessageLiterally)
{
    const auto before = std::chrono::system_clock::now();
    CError plain;
    EXPECT_STREQ("", plain.GetMessage());
    EXPECT_STREQ("CError", plain.GetKey());
    EXPECT_EQ(1, plain.GetLevel());
    EXPECT_EQ(0, plain.GetCode());
    EXPECT_EQ(0, plain.GetLine());
    EXPECT_EQ(nullptr, plain.GetFile());
    EXPECT_EQ(nullptr, plain.GetInnerError());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
    EXPECT_GE(plain.GetCreationSeconds(), seconds);
    EXPECT_LE(plain.GetCreationSeconds(), seconds + 5);

    // Not a format; line breaks and tabs are still left out.
    CError literal(nullptr, "100%d\tdone\r\n", 3);
    EXPECT_STREQ("100%ddone", literal.GetMessage());
    EXPECT_EQ(3, literal.GetLevel());
}

TEST(ErrorTest, FieldsAreStoredAndAFileCanBeCleared)
{
    CError error;
    error.SetLevel(2);
    error.SetCode(-7);
    error.SetLine(123);
    error.SetFile("Text");
    EXPECT_EQ(2, error.GetLevel());
    EXPECT_EQ(-7, error.GetCode());
    EXPECT_EQ(123, error.GetLine());
    EXPECT_STREQ("Text", error.GetFile());
    error.SetFile(nullptr);
    EXPECT_EQ(nullptr, error.GetFile());
}

TEST(ErrorTest, MessageKeepsTheFirst1024CharactersLessLineBreaksAndTabs)
{
    // 1100 characters of output; the first 1024 hold three control characters.
    const std::string output = std::string(1000, 'a') + "\r\n\t" + std::string(97, 'b');
    CError error;
    error.SetMessage("%s", output.c_str());
    EXPECT_EQ(std::string(1000, 'a') + std::string(21, 'b'), Message(error));
}

TEST(ErrorTest, SetMessageFormatsAndNullFormatChangesNothing)
{
    CError error;
    error.SetMessage("Value %d of %s", 5, "seven");
    EXPECT_STREQ("Value 5 of seven", error.GetMessage());
    error.SetMessage(nullptr);
    EXPECT_STREQ("Value 5 of seven", error.GetMessage());
    error.SetMessage("line one\nline two");
    EXPECT_STREQ("line oneline two", error.GetMessage());
}

TEST(ErrorTest, AppendStringKeepsLineBreaksAndStopsAt1024Characters)
{
    CError error(nullptr, "first");
    error.AppendString("\nsecond %d\t", 2);
    EXPECT_STREQ("first\nsecond 2\t", error.GetMessage());
    error.AppendString(nullptr);
    EXPECT_STREQ("first\nsecond 2\t", error.GetMessage());

    error.AppendString("%s", std::string(2000, 'x').c_str());
    EXPECT_EQ(CError::kMaxMessage, std::strlen(error.GetMessage()));
    EXPECT_EQ(0, std::strncmp("first\nsecond 2\txxx", error.GetMessage(), 18));
}

TEST(ErrorTest, AppendStringOnAnEmptyMessageIsSetMessage)
{
    CError error;
    error.AppendString("a\tb\nc %d", 1);
    EXPECT_STREQ("abc 1", error.GetMessage());
}

TEST(ErrorTest, KeyIsThatOfTheMostDerivedClass)
{
    CTestProcessorError derived(nullptr, "x");
    EXPECT_STREQ("CTestProcessorError", derived.GetKey());
    ITestProcessorError base(nullptr, "x");
    EXPECT_STREQ("ITestProcessorError", base.GetKey());

    derived.SetKey(nullptr);
    derived.SetKey("");
    EXPECT_STREQ("CTestProcessorError", derived.GetKey());
    derived.SetKey("Scanner.UsbTransferError");
    EXPECT_STREQ("Scanner.UsbTransferError", derived.GetKey());
}

TEST(ErrorTest, DerivedErrorIsCaughtThroughItsBases)
{
    try
    {
        throw NewError<CTestProcessorError>(nullptr, "Processor", 42, "Stripe %d lost", 3);
    }
    catch (ITestProcessorError* error)
    {
        std::unique_ptr<CError> owned(error);
        EXPECT_STREQ("Stripe 3 lost", error->GetMessage());
        EXPECT_STREQ("Processor", error->GetFile());
        EXPECT_EQ(42, error->GetLine());
        EXPECT_NE(nullptr, dynamic_cast<CTestProcessorError*>(error));
    }
}

TEST(ErrorTest, RootCauseIsTheInnermostError)
{
    CError alone;
    EXPECT_EQ(&alone, alone.GetRootCause());

    auto* innermost = new CError(nullptr, "usb");
    innermost->SetKey("Scanner.UsbTransferError");
    auto* middle = new CError(innermost, "middle");
    CError outer(middle, "outer");
    EXPECT_EQ(innermost, outer.GetRootCause());
    EXPECT_EQ(middle, outer.GetInnerError());
    EXPECT_STREQ("Scanner.UsbTransferError", outer.GetRootCause()->GetKey());
}

TEST(ErrorTest, DeletingTheOutermostErrorDeletesTheChain)
{
    int destroyed = 0;
    CError* chain =
        new CCountedError(new CCountedError(new CCountedError(nullptr, destroyed), destroyed), destroyed);
    EXPECT_EQ(0, destroyed);
    delete chain;
    EXPECT_EQ(3, destroyed);
}

TEST(ErrorTest, HandleGoesToTheErrorManagerWithSeverityAndTopic)
{
    CScopedTestRegistry registry;
    CError error(nullptr, "disk full");
    error.Handle(eSeverityExplain, "File.Read");
    error.Handle(eSeverityBug, nullptr);
    const auto handled = registry.Handled();
    ASSERT_EQ(2u, handled.size());
    EXPECT_EQ("disk full", handled[0].message);
    EXPECT_EQ(1, handled[0].severity);
    EXPECT_EQ("File.Read", handled[0].topic);
    EXPECT_EQ("NoNameGiven", handled[1].topic);
    // Handling does not delete the error.
    EXPECT_EQ(&error, handled[0].address);
    EXPECT_STREQ("disk full", error.GetMessage());
}

TEST(ErrorTest, HandleTypedTakesTheSeverityFromTheTypeIgnoringCase)
{
    struct SCase
    {
        const char* type;
        std::int32_t severity;
    };
    const SCase cases[] = {
        {"crash", 3},   {"CRASH", 3}, {"quarantine", 2}, {"Quarantine", 2}, {"warning", 4},
        {"WaRnInG", 4}, {"other", 2}, {"", 2},           {nullptr, 2},
    };
    CScopedTestRegistry registry;
    CError error(nullptr, "typed");
    for (const SCase& c : cases)
    {
        error.HandleTyped(c.type, "Logic.General");
    }
    error.HandleTyped("crash", nullptr);
    const auto handled = registry.Handled();
    ASSERT_EQ(std::size(cases) + 1, handled.size());
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(cases[i].severity, handled[i].severity) << (cases[i].type ? cases[i].type : "null");
        EXPECT_EQ("Logic.General", handled[i].topic);
    }
    EXPECT_EQ("NoNameGiven", handled.back().topic);
}

TEST(ErrorTest, LogAndReportGoToTheErrorManager)
{
    CScopedTestRegistry registry;
    CError error(nullptr, "logged");
    error.Log();
    error.Report();
    const auto handled = registry.Handled();
    ASSERT_EQ(2u, handled.size());
    EXPECT_EQ(4, handled[0].severity);
    EXPECT_EQ("Error logged via old-style CError::Log", handled[0].topic);
    EXPECT_EQ(2, handled[1].severity);
    EXPECT_EQ("Unknown", handled[1].topic);
}

struct SReported
{
    static inline int calls = 0;
    static inline std::string caption;
    static inline std::string message;
    static void Capture(const char* c, const char* m)
    {
        ++calls;
        caption = c;
        message = m;
    }
};

class ErrorWithoutManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SReported::calls = 0;
        CError::SetReportHandler(&SReported::Capture);
    }
    void TearDown() override { CError::SetReportHandler(nullptr); }
};

TEST_F(ErrorWithoutManagerTest, ReportFallsBackToTheReportHandler)
{
    CError error(nullptr, "no manager here");
    error.Report();
    EXPECT_EQ(1, SReported::calls);
    EXPECT_EQ("Error", SReported::caption);
    EXPECT_EQ("no manager here", SReported::message);
}

TEST_F(ErrorWithoutManagerTest, ReportWithARegistryButNoManagerFallsBackToo)
{
    CScopedTestRegistry registry(false);
    CError error(nullptr, "registry without manager");
    error.Report();
    EXPECT_EQ(1, SReported::calls);
}

TEST_F(ErrorWithoutManagerTest, LogAndHandleAreLostSilently)
{
    CError error(nullptr, "quiet");
    error.Log();
    error.Handle(eSeverityCrash, "Logic.General");
    error.HandleTyped("crash", "Logic.General");
    EXPECT_EQ(0, SReported::calls);
    EXPECT_STREQ("quiet", error.GetMessage());
}

TEST(ErrorTest, LogAndDeleteAndHandleAndDeleteDisposeOfTheError)
{
    CScopedTestRegistry registry;
    int destroyed = 0;
    CError::LogAndDelete(new CCountedError(nullptr, destroyed));
    CError::HandleAndDelete(new CCountedError(nullptr, destroyed), eSeverityBug, "Logic.Op");
    CError::LogAndDelete(nullptr);
    EXPECT_EQ(2, destroyed);
    const auto handled = registry.Handled();
    ASSERT_EQ(2u, handled.size());
    EXPECT_EQ("Logic.Op", handled[1].topic);
}

// The guard every method uses: what was caught decides how the new error reads.
TEST(ErrorTest, GuardWrapsACaughtErrorAsItsInnerCause)
{
    CError* wrapped = nullptr;
    try
    {
        throw new CTestProcessorError(nullptr, "inner");
    }
    catch (...)
    {
        wrapped = WrapCurrentError<CTestProcessorError>("Guard", 77, "Error in method Run()");
    }
    std::unique_ptr<CError> owned(wrapped);
    EXPECT_STREQ("Error in method Run()", wrapped->GetMessage());
    EXPECT_STREQ("CTestProcessorError", wrapped->GetKey());
    EXPECT_STREQ("Guard", wrapped->GetFile());
    EXPECT_EQ(77, wrapped->GetLine());
    ASSERT_NE(nullptr, wrapped->GetInnerError());
    EXPECT_STREQ("inner", wrapped->GetInnerError()->GetMessage());
}

TEST(ErrorTest, GuardWordsComAndOtherFailures)
{
    auto wrap = [](auto thrower, EComText com, EUnknownText unknown)
    {
        try
        {
            thrower();
        }
        catch (...)
        {
            return std::unique_ptr<CError>(WrapCurrentError<CError>("Guard", 1, "Context.", com, unknown));
        }
        return std::unique_ptr<CError>();
    };
    const std::string comText = _com_error(E_FAIL).ErrorMessage();
    auto throwCom = [] { throw _com_error(E_FAIL); };
    auto throwOther = [] { throw std::runtime_error("boom"); };

    EXPECT_EQ("Context." + comText, Message(*wrap(throwCom, EComText::Append, EUnknownText::Long)));
    EXPECT_EQ("Context.  " + comText,
              Message(*wrap(throwCom, EComText::AppendAfterTwoBlanks, EUnknownText::Long)));
    EXPECT_EQ(comText, Message(*wrap(throwCom, EComText::WholeMessage, EUnknownText::Long)));
    EXPECT_EQ("Context. An unknown (...) error occurred.",
              Message(*wrap(throwOther, EComText::Append, EUnknownText::Long)));
    EXPECT_EQ("Context. (...)", Message(*wrap(throwOther, EComText::Append, EUnknownText::Short)));
    EXPECT_EQ(nullptr, wrap(throwCom, EComText::Append, EUnknownText::Long)->GetInnerError());
}
} // namespace
