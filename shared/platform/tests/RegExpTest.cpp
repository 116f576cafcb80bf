#include "shared/platform/RegExp.h"

#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Text.h"
#include "shared/system/tests/RaisedError.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::string Snippet(const CRegExp& expression, std::int32_t index)
{
    CText text;
    expression.GetSnippetAtIndex(index, text);
    return text.GetText() ? text.GetText() : "";
}

TEST(RegExpTest, MatchesTheWholeTextWithoutBacktracking)
{
    struct SCase
    {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const SCase cases[] = {
        {"^[\\s]*(.*)", "   x", true},
        {"a*a", "aaa", false},
        {"a|ab", "ab", false},
        {"ab|a", "ab", true},
        {"ab|a", "a", true},
        {"abc", "abcd", false},
        {"abc", "ab", false},
        {"[a-c]+", "cab", true},
        {"[a-c]+", "cad", false},
        {"[^a-c]", "", false},
        {"[^a-c]", "d", true},
        {"a{2,3}", "a", false},
        {"a{2,3}", "aa", true},
        {"a{2,3}", "aaa", true},
        {"a{2,3}", "aaaa", false},
        {"a{2}b", "aab", true},
        {"a{2,}", "aaaaa", true},
        {"a{0}b", "b", true},
        {"[]a]+", "]a]", true},
        {"[-a]+", "a-a", true},
        {"[a-c-e]+", "b-e", true},
        {"[a\\-z]+", "a-z", true},
        {"[a\\-z]+", "b", false},
        {"x?y", "y", true},
        {"x?y", "xy", true},
        {"a.c", "abc", true},
        {"a.", "a", false},
        {"a\\.c", "abc", false},
        {"a$", "a", true},
        {"^$", "", true},
        {"(ab)+", "ababab", true},
        {"(a|b)*c", "abbac", true},
        {"a|^b", "b", true},
        {"\\d+\\.\\d+", "3.14", true},
        {"\\S+", "ab", true},
        {"\\S+", "a b", false},
        {"[\\D]", "5", false},
        {"\\w\\t\\x", "a\tF", true},
        {"\\L\\U\\\\", "LU\\", true},
        {"[\\n\\r]+", "\r\n", true},
        {"[\\s]*([\\d]+)[\\s]*,[\\s]*([\\d]+)", " 10 ,20", true},
        {"^Intel(\\s)+(\\d)+(\\w)+$", "Intel 945GM", true},
        {"^Intel(\\s)+(\\d)+(\\w)+$", "Intel GMA", false},
        {"GDI Generic", "GDI Generic", true},
    };
    for (const SCase& testCase : cases)
    {
        CRefPtr<CRegExp> expression = new CRegExp(testCase.pattern);
        EXPECT_EQ(testCase.matches, expression->Match(testCase.text))
            << "pattern " << testCase.pattern << " on \"" << testCase.text << "\"";
    }
}

TEST(RegExpTest, SnippetsOfTheLastMatch)
{
    CRefPtr<CRegExp> trim = new CRegExp("^[\\s]*(.*)");
    EXPECT_EQ(2u, trim->GetSnippetCount());
    ASSERT_TRUE(trim->Match("   x"));
    EXPECT_EQ("   x", Snippet(*trim, 0));
    EXPECT_EQ("x", Snippet(*trim, 1));
    EXPECT_EQ("", Snippet(*trim, 5));
    EXPECT_EQ("", Snippet(*trim, -1));
    ASSERT_TRUE(trim->Match("   "));
    EXPECT_EQ("", Snippet(*trim, 1)) << "an empty capture is an empty text, not the rest of the text";

    CRefPtr<CRegExp> url = new CRegExp("([\\w]+)\\:\\/\\/([\\w\\.]+)\\:([\\d]+)");
    ASSERT_TRUE(url->Match("http://scan.example.org:8080"));
    ASSERT_EQ(4u, url->GetSnippetCount());
    EXPECT_EQ("http", Snippet(*url, 1));
    EXPECT_EQ("scan.example.org", Snippet(*url, 2));
    EXPECT_EQ("8080", Snippet(*url, 3));

    CRefPtr<CRegExp> branches = new CRegExp("(a)|(b)");
    ASSERT_TRUE(branches->Match("b"));
    EXPECT_EQ("", Snippet(*branches, 1)) << "the failed branch recorded nothing";
    EXPECT_EQ("b", Snippet(*branches, 2));

    CRefPtr<CRegExp> repeated = new CRegExp("(a)+b");
    ASSERT_TRUE(repeated->Match("aab"));
    EXPECT_EQ("a", Snippet(*repeated, 1)) << "the failing last round keeps the capture of the first";

    CRefPtr<CRegExp> all = new CRegExp("(.*)");
    const std::string longText(2000, 'q');
    ASSERT_TRUE(all->Match(longText.c_str()));
    EXPECT_EQ(std::string(1023, 'q'), Snippet(*all, 1));
}

TEST(RegExpTest, BadPatternsAreLoggedAndEveryLaterCallRaises)
{
    struct SCase
    {
        const char* pattern;
        const char* reason;
    };
    const SCase cases[] = {
        {"[z-a]", "invalid range"},
        {"[\\d-z]", "cannot use character classes in ranges"},
        {"a{x}", "number expected"},
        {"a**", "unexpected character"},
        {"a)", "unexpected character"},
        {"a{2x}", ", or } expected"},
        {"a{2,3", "expected paren"},
        {"(a", "expected paren"},
        {"[ab", "expected paren"},
        {"[]", "expected paren"},
        {"a{1234567890}", "overflow in numeric constant"},
        {"*a", "letter expected"},
        {"a*?", "letter expected"},
        {"[a.]", "letter expected"},
        {"[a-]", "letter expected"},
        {"", "unexpected end of pattern"},
        {"a|", "unexpected end of pattern"},
        {"a\\", "unexpected end of pattern"},
    };
    for (const SCase& testCase : cases)
    {
        CScopedTestRegistry registry;

        CRefPtr<CRegExp> expression = new CRegExp(testCase.pattern);
        const std::vector<SHandledError> handled = registry.Handled();
        ASSERT_EQ(1u, handled.size()) << testCase.pattern;
        const std::vector<std::string> expected = {
            std::string("Tried to compile a regular expression with pattern \"") + testCase.pattern +
                "\" in method CRegExp()",
            "Failed to compile regular expression.", testCase.reason};
        EXPECT_EQ(expected, handled[0].chain) << testCase.pattern;

        auto matchError = Raised<CRegExpError>([&] { expression->Match("x"); });
        ASSERT_TRUE(matchError);
        EXPECT_STREQ("Tried to match against comparison \"x\" in method Match()", matchError->GetMessage());
        ASSERT_TRUE(matchError->GetInnerError());
        EXPECT_STREQ("Regular expression never properly compiled.",
                     matchError->GetInnerError()->GetMessage());
        EXPECT_STREQ("CRegExpError", matchError->GetKey());
        EXPECT_STREQ("RegExp", matchError->GetFile());
        auto countError = Raised<CRegExpError>([&] { (void)expression->GetSnippetCount(); });
        ASSERT_TRUE(countError);
        EXPECT_STREQ("Tried to get the total # of snippets extracted in method GetSnippetCount()",
                     countError->GetMessage());
        CText snippet;
        auto snippetError = Raised<CRegExpError>([&] { expression->GetSnippetAtIndex(3, snippet); });
        ASSERT_TRUE(snippetError);
        EXPECT_STREQ("Tried to get the snippet at index 3 in method GetSnippetAtIndex()",
                     snippetError->GetMessage());
    }
}

TEST(RegExpTest, UnboundedRepetitionStopsAfter65536Rounds)
{
    CRefPtr<CRegExp> all = new CRegExp(".*");
    EXPECT_TRUE(all->Match(std::string(65536, 'a').c_str()));
    EXPECT_FALSE(all->Match(std::string(65537, 'a').c_str()));
}

TEST(RegExpTest, HostilePatternsAreBounded)
{
    // Empty rounds inside empty rounds: without care 65,536 × 65,536 steps.
    CRefPtr<CRegExp> emptyRounds = new CRegExp("((a?)*)*b");
    EXPECT_TRUE(emptyRounds->Match("b"));
    EXPECT_TRUE(emptyRounds->Match("aaab"));

    // Each level rescans what the level below consumed: polynomial of high degree in the text length.
    CRefPtr<CRegExp> rescanning = new CRegExp("((((a*x|a)*y|a)*z|a)*w|a)*");
    const std::string text(3000, 'a');
    auto tooCostly = Raised<CRegExpError>([&] { rescanning->Match(text.c_str()); });
    ASSERT_TRUE(tooCostly);
    ASSERT_TRUE(tooCostly->GetInnerError());
    EXPECT_NE(nullptr,
              std::strstr(tooCostly->GetInnerError()->GetMessage(), "steps on this text and was stopped"));
    EXPECT_TRUE(rescanning->Match("aaaa")) << "the same pattern still matches short texts";

    // Nesting is bounded at compile time, long alternations are no recursion at all.
    std::string nested = std::string(100, '(') + "a" + std::string(100, ')');
    CRefPtr<CRegExp> deepEnough = new CRegExp(nested.c_str());
    EXPECT_TRUE(deepEnough->Match("a"));
    EXPECT_EQ(101u, deepEnough->GetSnippetCount());
    {
        CScopedTestRegistry registry;
        std::string tooDeep = std::string(100000, '(') + "a" + std::string(100000, ')');
        CRefPtr<CRegExp> rejected = new CRegExp(tooDeep.c_str());
        const std::vector<SHandledError> handled = registry.Handled();
        ASSERT_EQ(1u, handled.size());
        EXPECT_EQ("groups nested too deeply", handled[0].chain.back());
    }
    std::string alternatives;
    for (int i = 0; i < 100000; ++i)
    {
        alternatives += "a|";
    }
    alternatives += "b";
    CRefPtr<CRegExp> wide = new CRegExp(alternatives.c_str());
    EXPECT_TRUE(wide->Match("b"));
    EXPECT_FALSE(wide->Match("c"));
}
} // namespace
