// Files we write must read the same in two independent readers (python3-olefile and
// gsf from libgsf-bin), and files their writers make must read the same in ours.

#include "compat/cfb/tests/CfbListing.h"

#include <filesystem>
#include <set>

using namespace cfbtest;

namespace
{
class CfbInteropTest : public CTempFolderTest
{
protected:
    void SetUp() override
    {
        CTempFolderTest::SetUp();
        std::string output;
        ASSERT_TRUE(RunCommand("/usr/bin/python3 -c 'import olefile' 2>&1", output))
            << "python3-olefile is missing for /usr/bin/python3 (scripts/setup.sh installs it): " << output;
        ASSERT_TRUE(RunCommand("command -v gsf", output) && !output.empty())
            << "gsf from libgsf-bin is missing (scripts/setup.sh installs it)";
        m_gsf = output.substr(0, output.find('\n'));
    }

    CListing ListWithOlefile(const std::string& path)
    {
        std::string output;
        EXPECT_TRUE(RunCommand("PYTHONIOENCODING=utf-8 /usr/bin/python3 " + Quote(kOlefileScript) + " list " +
                                   Quote(path) + " 2>&1",
                               output))
            << output;
        CListing listing;
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line))
        {
            EXPECT_TRUE(ParseOlefileLine(line, listing)) << line;
        }
        return listing;
    }

    // gsf lists names and sizes; every stream's bytes come from "gsf cat".
    CListing ListWithGsf(const std::string& path, bool withContent = true)
    {
        std::string output;
        EXPECT_TRUE(RunCommand(Quote(m_gsf) + " list " + Quote(path) + " 2>&1", output)) << output;
        CListing listing;
        std::istringstream lines(output);
        std::string text;
        while (std::getline(lines, text))
        {
            // "d" or "f", a date and time when the entry has one, the size, the name (spaces and all).
            if (text.size() < 3 || (text[0] != 'd' && text[0] != 'f') || text[1] != ' ')
            {
                continue;
            }
            std::istringstream fields(text.substr(1));
            std::string token;
            fields >> token;
            if (token.find('-') != std::string::npos)
            {
                fields >> token >> token; // the time, then the size
            }
            std::string name;
            std::getline(fields, name);
            if (name.empty() || name == " *root*")
            {
                continue;
            }
            name.erase(0, 1);
            if (text[0] == 'd')
            {
                listing[name] = SElement{true, 0, 0};
                continue;
            }
            SElement element{false, std::stoull(token), 0};
            if (withContent)
            {
                std::string bytes;
                EXPECT_TRUE(RunCommand(Quote(m_gsf) + " cat " + Quote(path) + " " + Quote(name), bytes))
                    << name;
                EXPECT_EQ(bytes.size(), element.size) << name;
                element.crc = Crc(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            }
            listing[name] = element;
        }
        return listing;
    }

    static CListing WithoutContent(CListing listing)
    {
        for (auto& entry : listing)
        {
            entry.second.crc = 0;
        }
        return listing;
    }

    void ExpectAllAgree(const std::string& path, bool gsfContent = true)
    {
        const CListing ours = ListWithOurs(path);
        EXPECT_EQ(ListWithOlefile(path), ours);
        const CListing gsf = ListWithGsf(path, gsfContent);
        EXPECT_EQ(gsf, gsfContent ? ours : WithoutContent(ours));
    }

    std::string m_gsf;
};

TEST_F(CfbInteropTest, FilesWeWriteReadTheSameInOlefileAndGsf)
{
    const std::string path = PathOf("written.scn");
    {
        std::unique_ptr<CCfbStorage> root;
        ASSERT_EQ(CCfbStorage::Create(path, kCreate, root), S_OK);
        // Sizes on both sides of the mini-stream cut-off and of sector bounds; the 8 MB
        // stream needs more FAT sectors than the header lists (a DIFAT chain).
        const std::vector<std::pair<std::u16string, std::size_t>> streams{{u"Empty", 0},
                                                                          {u"One", 1},
                                                                          {u"Mini63", 63},
                                                                          {u"Mini64", 64},
                                                                          {u"Edge4095", 4095},
                                                                          {u"Edge4096", 4096},
                                                                          {u"Edge4097", 4097},
                                                                          {u"Big", 70000},
                                                                          {u"Ünïcode Ω name", 100},
                                                                          {std::u16string(31, u'L'), 10},
                                                                          {u"Huge", 8u << 20}};
        std::uint32_t seed = 1;
        for (const auto& [name, size] : streams)
        {
            PutStream(*root, name, Pattern(size, seed++));
        }
        std::unique_ptr<CCfbStorage> family, scan, many;
        ASSERT_EQ(root->CreateStorage(u"F1", kCreate, family), S_OK);
        PutStream(*family, u"Properties", Pattern(276, 50));
        ASSERT_EQ(family->CreateStorage(u"S1", kCreate, scan), S_OK);
        PutStream(*scan, u"Topology", Pattern(9000, 51));
        PutStream(*scan, u"Depth", Pattern(3000, 52));
        ASSERT_EQ(root->CreateStorage(u"Many", kCreate, many), S_OK);
        for (int i = 0; i < 200; ++i)
        {
            char16_t name[8];
            for (int k = 0, v = i; k < 3; ++k, v /= 10)
            {
                name[3 - k] = static_cast<char16_t>(u'0' + v % 10);
            }
            name[0] = u'E';
            PutStream(*many, std::u16string(name, 4), Pattern(static_cast<std::size_t>(i * 37), 100 + i));
        }
        // Leave freed sectors, reused directory slots and moved streams behind.
        ASSERT_EQ(many->DestroyElement(u"E007"), S_OK);
        ASSERT_EQ(root->DestroyElement(u"Edge4097"), S_OK);
        ASSERT_EQ(root->RenameElement(u"Big", u"Renamed"), S_OK);
        std::unique_ptr<CCfbStream> stream;
        ASSERT_EQ(root->OpenStream(u"Mini63", kOpen, stream), S_OK);
        ASSERT_EQ(stream->SetSize(6000), S_OK);
        stream.reset();
        ASSERT_EQ(scan->OpenStream(u"Topology", kOpen, stream), S_OK);
        ASSERT_EQ(stream->SetSize(2000), S_OK);
    }
    ExpectAllAgree(path);
    // 10 streams and 3 storages at the top two levels, 3 streams in F1, 199 in Many.
    EXPECT_EQ(ListWithOurs(path).size(), 215u);
}

TEST_F(CfbInteropTest, FilesGsfWritesReadTheSameInOurs)
{
    const std::filesystem::path source = m_folder / "source";
    std::filesystem::create_directories(source / "sub" / "deeper");
    const std::vector<std::pair<std::string, std::size_t>> files{
        {"a.txt", 6},    {"zero", 0},  {"mini", 4095},         {"edge", 4096},
        {"big", 100000}, {"sub/c", 2}, {"sub/deeper/d", 5000}, {"sub/deeper/e", 64}};
    std::uint32_t seed = 7;
    for (const auto& [name, size] : files)
    {
        WriteFile((source / name).string(), Pattern(size, seed++));
    }
    const std::string path = PathOf("gsf.cfb");
    std::string output;
    ASSERT_TRUE(RunCommand("cd " + Quote(source.string()) + " && " + Quote(m_gsf) + " createole " +
                               Quote(path) + " a.txt zero mini edge big sub 2>&1",
                           output))
        << output;

    const CListing ours = ListWithOurs(path);
    EXPECT_EQ(ours, ListWithGsf(path));
    ASSERT_EQ(ours.size(), files.size() + 2);
    seed = 7;
    for (const auto& [name, size] : files)
    {
        EXPECT_EQ(ours.at(name), (SElement{false, size, Crc(Pattern(size, seed++))})) << name;
    }

    // Changing a foreign file keeps it readable by everyone.
    {
        std::unique_ptr<CCfbStorage> root, sub;
        ASSERT_EQ(CCfbStorage::Open(path, kOpen, root), S_OK);
        ASSERT_EQ(root->DestroyElement(u"big"), S_OK);
        PutStream(*root, u"added", Pattern(20000, 99));
        ASSERT_EQ(root->OpenStorage(u"sub", kOpen, sub), S_OK);
        std::unique_ptr<CCfbStream> stream;
        ASSERT_EQ(sub->OpenStream(u"c", kOpen, stream), S_OK);
        ASSERT_EQ(stream->Seek(0, STREAM_SEEK_END, nullptr), S_OK);
        ASSERT_EQ(WriteAll(*stream, Pattern(5000, 98)), S_OK);
    }
    ExpectAllAgree(path);
}

// gsf writes what we never create: siblings whose names differ only in case, and names
// past 31 characters (cut to 31, with the length field giving the whole name). Such a
// file opens, lists as olefile lists it, and stays that way when we change it.
TEST_F(CfbInteropTest, OddNamesGsfWritesOpenAsInOlefile)
{
    const std::filesystem::path source = m_folder / "odd";
    std::filesystem::create_directories(source);
    const std::string longName(40, 'N');
    const std::string longerName = std::string(39, 'N') + "X";
    const std::vector<std::pair<std::string, std::string>> files{
        {"abc", "lower"}, {"ABC", "UPPER!"}, {longName, "long content"}, {longerName, "longer content"}};
    for (const auto& [name, content] : files)
    {
        WriteFile((source / name).string(), std::vector<std::uint8_t>(content.begin(), content.end()));
    }
    const std::string path = PathOf("odd.cfb");
    std::string output;
    ASSERT_TRUE(RunCommand("cd " + Quote(source.string()) + " && " + Quote(m_gsf) + " createole " +
                               Quote(path) + " abc ABC " + Quote(longName) + " " + Quote(longerName) +
                               " 2>&1",
                           output))
        << output;

    // name, size: what olefile lists, and what ours enumerates, in any order.
    auto olefileKids = [&]
    {
        std::multiset<std::pair<std::string, std::uint64_t>> kids;
        EXPECT_TRUE(RunCommand("/usr/bin/python3 " + Quote(kOlefileScript) + " kids " + Quote(path) + " 2>&1",
                               output))
            << output;
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line))
        {
            std::istringstream fields(line);
            std::string name, size;
            std::getline(fields, name, '\t');
            std::getline(fields, size, '\t');
            kids.emplace(name, std::stoull(size));
        }
        return kids;
    };
    auto ourKids = [&](CCfbStorage& root)
    {
        std::multiset<std::pair<std::string, std::uint64_t>> kids;
        std::vector<SCfbStat> elements;
        EXPECT_EQ(root.EnumElements(elements), S_OK);
        for (const auto& element : elements)
        {
            kids.emplace(CCfbName::ToUtf8(element.name), element.size);
        }
        return kids;
    };
    const std::u16string cut(31, u'N');
    auto text = [](const std::vector<std::uint8_t>& bytes)
    { return std::string(bytes.begin(), bytes.end()); };
    {
        std::unique_ptr<CCfbStorage> root;
        ASSERT_EQ(CCfbStorage::Open(path, kOpen, root), S_OK);
        EXPECT_EQ(ourKids(*root), olefileKids());
        EXPECT_EQ(ourKids(*root).size(), 4u);
        // A name reaches the sibling with exactly that name, else the first in order, as in olefile.
        EXPECT_EQ(text(GetStream(*root, u"ABC")), "UPPER!");
        EXPECT_EQ(text(GetStream(*root, u"abc")), "lower");
        EXPECT_EQ(text(GetStream(*root, cut)), "long content");

        std::unique_ptr<CCfbStream> stream;
        EXPECT_EQ(root->CreateStream(u"Abc", kOpen, stream), STG_E_FILEALREADYEXISTS);
        EXPECT_EQ(root->CreateStream(std::u16string(40, u'N'), kCreate, stream), STG_E_INVALIDNAME);
        EXPECT_EQ(root->RenameElement(u"abc", u"Abc"), STG_E_ACCESSDENIED);
        PutStream(*root, u"added", Pattern(5000, 3));
    }
    std::unique_ptr<CCfbStorage> root;
    ASSERT_EQ(CCfbStorage::Open(path, kOpenRead, root), S_OK);
    EXPECT_EQ(ourKids(*root), olefileKids());
    EXPECT_EQ(ourKids(*root).size(), 5u);
    EXPECT_EQ(text(GetStream(*root, u"abc")), "lower");
    EXPECT_EQ(text(GetStream(*root, u"ABC")), "UPPER!");
    EXPECT_EQ(GetStream(*root, u"added"), Pattern(5000, 3));
}

TEST_F(CfbInteropTest, ACommittedGsfFileReadsAsMade)
{
    const std::string path = std::string(CFB_TEST_SOURCE_DIR) + "/data/gsf-sample.cfb";
    auto bytes = [](std::size_t size, std::size_t factor)
    {
        std::vector<std::uint8_t> data(size);
        for (std::size_t i = 0; i < size; ++i)
        {
            data[i] = static_cast<std::uint8_t>(factor == 0 ? i % 251 : (i * factor) % 256);
        }
        return data;
    };
    const std::string hello = "Hello, compound file!\n";
    const CListing expected{
        {"empty", {false, 0, 0}},
        {"folder", {true, 0, 0}},
        {"folder/deeper", {true, 0, 0}},
        {"folder/deeper/edge.bin", {false, 4096, Crc(bytes(4096, 13))}},
        {"folder/small.bin", {false, 3000, Crc(bytes(3000, 7))}},
        {"hello.txt", {false, hello.size(), Crc(std::vector<std::uint8_t>(hello.begin(), hello.end()))}},
        {"pattern.bin", {false, 10000, Crc(bytes(10000, 0))}}};
    EXPECT_EQ(ListWithOurs(path), expected);
}

TEST_F(CfbInteropTest, StreamsOlefileRewritesReadBackInOurs)
{
    const std::string path = PathOf("patched.scn");
    {
        std::unique_ptr<CCfbStorage> root, family;
        ASSERT_EQ(CCfbStorage::Create(path, kCreate, root), S_OK);
        ASSERT_EQ(root->CreateStorage(u"F1", kCreate, family), S_OK);
        PutStream(*family, u"Properties", Pattern(276, 1));
        PutStream(*root, u"Regular", Pattern(6000, 2));
    }
    const auto small = Pattern(276, 3);
    const auto large = Pattern(6000, 4);
    auto hex = [](const std::vector<std::uint8_t>& data)
    {
        std::string text;
        char digits[3];
        for (const auto byte : data)
        {
            std::snprintf(digits, sizeof digits, "%02x", byte);
            text += digits;
        }
        return text;
    };
    std::string output;
    ASSERT_TRUE(RunCommand("/usr/bin/python3 " + Quote(kOlefileScript) + " write " + Quote(path) +
                               " F1/Properties " + hex(small) + " 2>&1",
                           output))
        << output;
    ASSERT_TRUE(RunCommand("/usr/bin/python3 " + Quote(kOlefileScript) + " write " + Quote(path) +
                               " Regular " + hex(large) + " 2>&1",
                           output))
        << output;

    std::unique_ptr<CCfbStorage> root, family;
    ASSERT_EQ(CCfbStorage::Open(path, kOpen, root), S_OK);
    ASSERT_EQ(root->OpenStorage(u"F1", kOpen, family), S_OK);
    EXPECT_EQ(GetStream(*family, u"Properties"), small);
    EXPECT_EQ(GetStream(*root, u"Regular"), large);
}

TEST_F(CfbInteropTest, TenThousandSiblingsListTheSameEverywhere)
{
    const std::string path = PathOf("many.scn");
    {
        std::unique_ptr<CCfbStorage> root;
        ASSERT_EQ(CCfbStorage::Create(path, kCreate, root), S_OK);
        for (int i = 0; i < 10000; ++i)
        {
            std::u16string name = u"S";
            for (const char c : std::to_string(i))
            {
                name += static_cast<char16_t>(c);
            }
            PutStream(*root, name, Pattern(static_cast<std::size_t>(i % 50), static_cast<std::uint32_t>(i)));
        }
    }
    ExpectAllAgree(path, false);
}
} // namespace
