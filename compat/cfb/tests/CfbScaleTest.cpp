// Size the model files reach: ten thousand streams open at once, and a stream of 1 GB
// (CfbLargeStreamTest, labelled "large").

#include "compat/cfb/tests/CfbTestSupport.h"

#include <chrono>

using namespace cfbtest;

namespace
{
std::u16string Numbered(const char16_t* prefix, int number)
{
    std::u16string name = prefix;
    for (const char c : std::to_string(number))
    {
        name += static_cast<char16_t>(c);
    }
    return name;
}

class CfbScaleTest : public CTempFolderTest
{
};

// As a loaded model holds it: every storage and stream of the tree open together.
TEST_F(CfbScaleTest, TenThousandStreamsOpenTogether)
{
    const auto started = std::chrono::steady_clock::now();
    const std::string path = PathOf("many.scn");
    {
        std::unique_ptr<CCfbStorage> root;
        ASSERT_EQ(CCfbStorage::Create(path, kCreate, root), S_OK);
        std::vector<std::unique_ptr<CCfbStorage>> families;
        std::vector<std::unique_ptr<CCfbStream>> streams;
        for (int f = 0; f < 100; ++f)
        {
            families.emplace_back();
            ASSERT_EQ(root->CreateStorage(Numbered(u"F", f), kCreate, families.back()), S_OK);
            for (int s = 0; s < 100; ++s)
            {
                streams.emplace_back();
                ASSERT_EQ(families.back()->CreateStream(Numbered(u"S", s), kCreate, streams.back()), S_OK);
                // Mostly mini streams, every tenth one in regular sectors.
                const std::size_t size = (s % 10 == 0) ? 5000 : 40 + s;
                ASSERT_EQ(WriteAll(*streams.back(), Pattern(size, static_cast<std::uint32_t>(f * 100 + s))),
                          S_OK);
            }
        }
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        // Half of the families go again, with all their streams still open.
        for (int f = 0; f < 100; f += 2)
        {
            ASSERT_EQ(root->DestroyElement(Numbered(u"F", f)), S_OK);
        }
    }
    std::unique_ptr<CCfbStorage> root;
    ASSERT_EQ(CCfbStorage::Open(path, kOpen, root), S_OK);
    std::vector<SCfbStat> families;
    ASSERT_EQ(root->EnumElements(families), S_OK);
    ASSERT_EQ(families.size(), 50u);
    std::vector<std::unique_ptr<CCfbStorage>> held;
    std::vector<std::unique_ptr<CCfbStream>> streams;
    for (int f = 1; f < 100; f += 2)
    {
        held.emplace_back();
        ASSERT_EQ(root->OpenStorage(Numbered(u"F", f), kOpen, held.back()), S_OK);
        for (int s = 0; s < 100; ++s)
        {
            streams.emplace_back();
            ASSERT_EQ(held.back()->OpenStream(Numbered(u"S", s), kOpen, streams.back()), S_OK);
            const std::size_t size = (s % 10 == 0) ? 5000 : 40 + s;
            ASSERT_EQ(ReadAll(*streams.back()), Pattern(size, static_cast<std::uint32_t>(f * 100 + s)));
        }
    }
    EXPECT_EQ(streams.size(), 5000u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}
} // namespace
