#include "shared/system/XmlWriter.h"

#include "shared/system/XmlWriterBufferTarget.h"
#include "shared/system/tests/RaisedError.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
class XmlWriterTest : public ::testing::Test
{
protected:
    void Setup(std::uint32_t bufferSize) { writer->SetupWriter(target.Get(), bufferSize); }
    std::string Output() const { return std::string(target->GetBuffer(), target->GetSize()); }

    CRefPtr<CXmlWriterBufferTarget> target = new CXmlWriterBufferTarget(1024);
    CRefPtr<CXmlWriter> writer = new CXmlWriter();
};

// Runs xmllint on the document; empty when it is well-formed, else what xmllint said.
std::string XmllintComplaints(const std::string& document)
{
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
    {
        return "xmllint is not installed (Debian package libxml2-utils); it is needed to check the XML";
    }
    std::string folder = (std::filesystem::temp_directory_path() / "xmlwriter-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
    {
        return "cannot create a scratch folder";
    }
    const std::filesystem::path file = std::filesystem::path(folder) / "document.xml";
    const std::filesystem::path report = std::filesystem::path(folder) / "xmllint.txt";
    std::ofstream(file, std::ios::binary) << document;
    const std::string command = "xmllint --noout '" + file.string() + "' 2>'" + report.string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(report);
    std::string complaints((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);
    if (status != 0 && complaints.empty())
    {
        complaints = "xmllint failed with status " + std::to_string(status);
    }
    return complaints;
}

TEST_F(XmlWriterTest, LayoutOfTheElementShapes)
{
    Setup(2048);
    writer->WriteStartDocument();
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n", Output());
    target->Clear();

    struct SCase
    {
        const char* name;
        std::function<void(CXmlWriter&)> write;
        const char* expected;
    };
    const SCase cases[] = {
        {"attributes only",
         [](CXmlWriter& w)
         {
             w.WriteStartElement("root");
             w.WriteAttribute("a", "%d", 1);
             w.WriteEndElement("root");
         },
         "<root a=\"1\"/>\n"},
        {"empty child",
         [](CXmlWriter& w)
         {
             w.WriteStartElement("log");
             w.WriteStartElement("activity");
             w.WriteEndElement("activity");
             w.WriteEndElement("log");
         },
         "<log>\n\t<activity/>\n</log>\n"},
        {"text",
         [](CXmlWriter& w)
         {
             w.WriteStartElement("e");
             w.WriteText("%s", "x<y");
             w.WriteEndElement("e");
         },
         "<e>x&lt;y</e>\n"},
        {"empty values left out",
         [](CXmlWriter& w)
         {
             w.WriteStartElement("e");
             w.WriteAttribute("empty", "%s", "");
             w.WriteAttribute("null", nullptr);
             w.WriteAttribute("kept", "%s", "v");
             w.WriteText("%s", "");
             w.WriteEndElement("e");
         },
         "<e kept=\"v\"/>\n"},
        {"nesting",
         [](CXmlWriter& w)
         {
             w.WriteStartElement("a");
             w.WriteAttribute("n", "%s", "1");
             w.WriteStartElement("b");
             w.WriteStartElement("c");
             w.WriteText("%d%%", 50);
             w.WriteEndElement("c");
             w.WriteStartElement("d");
             w.WriteEndElement("d");
             w.WriteEndElement("b");
             w.WriteEndElement("a");
         },
         "<a n=\"1\">\n\t<b>\n\t\t<c>50%</c>\n\t\t<d/>\n\t</b>\n</a>\n"},
        {"five entities",
         [](CXmlWriter& w)
         {
             w.WriteStartElement("e");
             w.WriteAttribute("v", "%s", "\"&'<>");
             w.WriteText("%s", "\"&'<>");
             w.WriteEndElement("e");
         },
         "<e v=\"&quot;&amp;&apos;&lt;&gt;\">&quot;&amp;&apos;&lt;&gt;</e>\n"},
    };
    for (const SCase& testCase : cases)
    {
        testCase.write(*writer);
        EXPECT_EQ(testCase.expected, Output()) << testCase.name;
        target->Clear();
    }
}

TEST_F(XmlWriterTest, HandsBytesOverAtTheFlushPoints)
{
    Setup(2048);
    writer->WriteStartElement("log");
    writer->WriteAttribute("a", "%s", "1");
    EXPECT_EQ("", Output()) << "an open start tag waits in the writer";
    writer->WriteStartElement("activity");
    EXPECT_EQ("<log a=\"1\">", Output());
    writer->WriteText("%s", "t");
    EXPECT_EQ("<log a=\"1\">\n\t<activity>t", Output());
    writer->WriteEndElement("activity");
    EXPECT_EQ("<log a=\"1\">\n\t<activity>t</activity>\n", Output());
}

TEST_F(XmlWriterTest, AttributeAfterContentRaisesAndChangesNothing)
{
    Setup(2048);
    writer->WriteStartElement("a");
    writer->WriteStartElement("b");
    writer->WriteEndElement("b");
    const std::string before = Output();
    auto afterChild = Raised<CXmlWriterError>([&] { writer->WriteAttribute("x", "%d", 1); });
    ASSERT_TRUE(afterChild);
    EXPECT_STREQ("Tried to write an attribute in method CXmlWriter::WriteAttribute",
                 afterChild->GetMessage());
    EXPECT_STREQ("XmlWriter", afterChild->GetFile());
    EXPECT_STREQ("CXmlWriterError", afterChild->GetKey());
    ASSERT_TRUE(afterChild->GetInnerError());
    EXPECT_STREQ("Couldn't add attribute to the element b/c not at the start of an element anymore.",
                 afterChild->GetInnerError()->GetMessage());

    writer->WriteStartElement("c");
    writer->WriteText("%s", "t");
    EXPECT_TRUE(Raised<CXmlWriterError>([&] { writer->WriteAttribute("x", "%d", 1); }));
    writer->WriteEndElement("c");
    writer->WriteEndElement("a");
    EXPECT_EQ(before + "\t<c>t</c>\n</a>\n", Output());
}

TEST_F(XmlWriterTest, LongValuesAreCutOrLeftOut)
{
    Setup(2048);
    writer->WriteStartElement("e");
    writer->WriteText("%s", std::string(2045, 'x').c_str());
    writer->WriteEndElement("e");
    EXPECT_EQ("<e>" + std::string(2040, 'x') + "</e>\n", Output());
    target->Clear();

    std::string ampersands;
    for (int i = 0; i < 408; ++i)
    {
        ampersands += "&amp;";
    }
    writer->WriteStartElement("e");
    writer->WriteText("%s", std::string(1000, '&').c_str());
    writer->WriteEndElement("e");
    EXPECT_EQ("<e>" + ampersands + "</e>\n", Output());
    target->Clear();

    writer->WriteStartElement("e");
    writer->WriteAttribute("a", "%s", std::string(2048, 'y').c_str());
    writer->WriteText("%s", std::string(3000, 'x').c_str());
    EXPECT_EQ("", Output()) << "nothing written and the start tag still open";
    writer->WriteAttribute("b", "%s", std::string(2047, 'y').c_str());
    writer->WriteEndElement("e");
    EXPECT_EQ("<e b=\"" + std::string(2040, 'y') + "\"/>\n", Output());
}

TEST_F(XmlWriterTest, CutNeverSplitsACharacter)
{
    Setup(16);
    writer->WriteStartElement("e");
    // Two-byte characters: the cut falls after the fourth, at 8 bytes.
    writer->WriteText("%s", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9");
    writer->WriteEndElement("e");
    EXPECT_EQ("<e>\u00e9\u00e9\u00e9\u00e9</e>\n", Output());
    target->Clear();
    writer->WriteStartElement("e");
    writer->WriteText("%s", "abcde\U0001F600");
    writer->WriteEndElement("e");
    EXPECT_EQ("<e>abcde\U0001F600</e>\n", Output()) << "a four-byte character still fits the reserve";
}

TEST_F(XmlWriterTest, WritesOnlyCharactersXmlCanCarry)
{
    Setup(2048);
    struct SCase
    {
        std::string input;
        std::string expected;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const SCase cases[] = {
        {"tab\tline\ncr\r", "tab\tline\ncr\r"},
        {std::string("a\x01"
                     "b\x1f"
                     "c\x0b"
                     "d\x7f",
                     8),
         "a" + fffd + "b" + fffd + "c" + fffd + "d\x7f"},
        {"caf\u00e9 \u20ac \U0001F600 \u00a0", "caf\u00e9 \u20ac \U0001F600 \u00a0"},
        {"lone \x80 continuation", "lone " + fffd + " continuation"},
        {"latin-1 caf\xe9!", "latin-1 caf" + fffd + "!"},
        {"cut \xE2\x82", "cut " + fffd},
        {"cut \xE2\x82x", "cut " + fffd + "x"},
        {"overlong \xC0\xAF \xE0\x80\xAF", "overlong " + fffd + fffd + " " + fffd + fffd + fffd},
        {"surrogate \xED\xA0\x80", "surrogate " + fffd + fffd + fffd},
        {"beyond \xF4\x90\x80\x80 \xF5", "beyond " + fffd + fffd + fffd + fffd + " " + fffd},
        {"nonchar \xEF\xBF\xBE \xEF\xBF\xBF \xEF\xBF\xBD", "nonchar " + fffd + " " + fffd + " " + fffd},
        {"max \xF4\x8F\xBF\xBF", "max \xF4\x8F\xBF\xBF"},
    };
    for (const SCase& testCase : cases)
    {
        writer->WriteStartElement("e");
        writer->WriteText("%s", testCase.input.c_str());
        writer->WriteEndElement("e");
        EXPECT_EQ("<e>" + testCase.expected + "</e>\n", Output()) << testCase.input;
        target->Clear();
    }
}

TEST_F(XmlWriterTest, OutputIsWellFormedXml)
{
    Setup(64);
    writer->WriteStartDocument();
    writer->WriteStartElement("log");
    writer->WriteStartElement("note");
    // Three long attributes outgrow the 64-byte buffer together; none may be cut in the middle.
    writer->WriteAttribute("area", "%s", std::string(50, 'a').c_str());
    writer->WriteAttribute("second", "%s", "with \"quotes\" & <tags>");
    writer->WriteAttribute("third", "%s", std::string(50, 'c').c_str());
    writer->WriteText("bell\a, escape\x1b, invalid \xff\xfe, cut \xE2\x82, ok \u00e9%s", "");
    writer->WriteEndElement("note");
    writer->WriteStartElement("failure");
    writer->WriteAttribute("type", "%s", "bug");
    writer->WriteStartElement("error");
    writer->WriteAttribute("file", "%s", "a'b");
    writer->WriteText("%s", "]]> -- <!-- &#0; \x0c");
    writer->WriteEndElement("error");
    writer->WriteEndElement("failure");
    writer->WriteEndElement("log");
    const std::string document = Output();
    EXPECT_NE(std::string::npos, document.find("area=\"" + std::string(50, 'a') + "\""));
    EXPECT_NE(std::string::npos, document.find("third=\"" + std::string(50, 'c') + "\""));
    EXPECT_EQ("", XmllintComplaints(document)) << document;
}

TEST_F(XmlWriterTest, StringThatCannotFitIsDroppedWithAWarning)
{
    CScopedTestRegistry registry;
    Setup(16);
    writer->WriteStartElement("a");
    writer->WriteStartElement("this_name_is_far_too_long");
    writer->WriteEndElement("x");
    writer->WriteEndElement("a");
    EXPECT_EQ("<a>\n\t</>\n</a>\n", Output()) << "the bytes before and after the dropped name are intact";
    const auto handled = registry.Handled();
    ASSERT_EQ(1u, handled.size());
    EXPECT_EQ(
        "Ran out of room in internal buffer (16 bytes) to write XML. Please increase buffer size to at least "
        "26 bytes in CXmlWriter::SetupWriter call.",
        handled[0].message);
    EXPECT_EQ("Xml.Write", handled[0].topic);
    EXPECT_EQ(eSeveritySilent, handled[0].severity);
}

TEST_F(XmlWriterTest, WithoutATargetTheBytesAreDiscarded)
{
    writer->SetupWriter(nullptr, 64);
    writer->WriteStartDocument();
    writer->WriteStartElement("e");
    writer->WriteText("%s", "t");
    writer->WriteEndElement("e");
    EXPECT_EQ(0u, target->GetSize());
}

TEST_F(XmlWriterTest, BadSetupAndUseBeforeSetupRaise)
{
    auto beforeSetup = Raised<CXmlWriterError>([&] { writer->WriteStartElement("e"); });
    ASSERT_TRUE(beforeSetup);
    EXPECT_STREQ("Tried to write an xml element in CXmlWriter::WriteStartElement.",
                 beforeSetup->GetMessage());
    ASSERT_TRUE(beforeSetup->GetInnerError());
    EXPECT_STREQ("The XML writer has no buffers: CXmlWriter::SetupWriter was not called.",
                 beforeSetup->GetInnerError()->GetMessage());
    EXPECT_TRUE(Raised<CXmlWriterError>([&] { writer->WriteStartDocument(); }));
    EXPECT_TRUE(Raised<CXmlWriterError>([&] { writer->WriteText("%s", "x"); }));

    auto zeroSize = Raised<CXmlWriterError>([&] { writer->SetupWriter(target.Get(), 0); });
    ASSERT_TRUE(zeroSize);
    EXPECT_STREQ("Tried to setup XML Writer  in method CXmlWriter::SetupWriter.", zeroSize->GetMessage());
}

class CFailingTarget : public CRefCounted, public IXmlWriterTarget
{
public:
    bool WriteBytes(const char* bytes, std::uint32_t count) override
    {
        if (failures > 0)
        {
            --failures;
            throw new CError(nullptr, "disk full");
        }
        received.append(bytes, count);
        return true;
    }
    int failures = 0;
    std::string received;
};

TEST_F(XmlWriterTest, TargetFailureReachesTheCallerOnce)
{
    CRefPtr<CFailingTarget> failing = new CFailingTarget();
    writer->SetupWriter(failing.Get(), 64);
    writer->WriteStartElement("a");
    failing->failures = 1;
    auto error = Raised<CXmlWriterError>([&] { writer->WriteEndElement("a"); });
    ASSERT_TRUE(error);
    EXPECT_STREQ("Tried to write the end of an element in method CXmlWriter::WriteEndElement.",
                 error->GetMessage());
    ASSERT_TRUE(error->GetInnerError());
    EXPECT_STREQ("Tried to flush internal buffer to the target in method CXmlWriter::FlushBuffer()",
                 error->GetInnerError()->GetMessage());
    EXPECT_STREQ("disk full", error->GetRootCause()->GetMessage());
    writer->WriteStartElement("b");
    writer->WriteEndElement("b");
    EXPECT_EQ("<b/>\n", failing->received) << "the refused bytes are not handed over again";
}
} // namespace
