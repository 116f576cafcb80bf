#include "components/vxmodel/CChildGuidMap.h"
#include "components/vxmodel/tests/MemoryArchiveStream.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

const std::string kFirst = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kSecond = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

std::string Words(std::initializer_list<std::int32_t> values)
{
    std::string bytes;
    for (std::int32_t value : values)
    {
        bytes.append(reinterpret_cast<const char*>(&value), 4);
    }
    return bytes;
}

TEST(CChildGuidMapTest, IdsCountUpInTheOrderFirstAskedFor)
{
    CChildGuidMap map;
    bool added = false;
    EXPECT_EQ(1, map.GetOrAddID(kFirst, added));
    EXPECT_TRUE(added);
    EXPECT_EQ(2, map.GetOrAddID(kSecond, added));
    EXPECT_EQ(1, map.GetOrAddID(kFirst, added));
    EXPECT_FALSE(added);

    std::string guid;
    EXPECT_FALSE(map.GetGUID(7, guid));
    EXPECT_EQ("undefined guid", guid);
    EXPECT_TRUE(map.ReplaceGUID(kFirst, "renewed"));
    EXPECT_TRUE(map.GetGUID(1, guid));
    EXPECT_EQ("renewed", guid);
    EXPECT_FALSE(map.ReplaceGUID(kFirst, "again"));

    // An id is never handed out twice, even after the entries are gone.
    map.Clear();
    EXPECT_EQ(3, map.GetOrAddID(kFirst, added));
}

TEST(CChildGuidMapTest, GuidsStreamRoundTrip)
{
    CChildGuidMap map;
    bool added = false;
    map.GetOrAddID(kFirst, added);
    map.GetOrAddID(kSecond, added);
    CMemoryArchiveStream stream("stale bytes beyond the map's stream, which the writer cuts off ............"
                                "....................................................................");
    ASSERT_EQ(S_OK, map.Write(&stream));
    ASSERT_EQ(88u, stream.Bytes().size());
    EXPECT_EQ(Words({2, 2, 1}) + kFirst + Words({2}) + kSecond, stream.Bytes());

    CChildGuidMap back;
    stream.Seek(0);
    ASSERT_EQ(S_OK, back.Read(&stream));
    ASSERT_EQ(2u, back.Entries().size());
    EXPECT_EQ(kSecond, back.Entries()[1].guid);
    EXPECT_EQ(3, back.GetOrAddID("third", added));
}

TEST(CChildGuidMapTest, HostileGuidsStreams)
{
    const std::string entry = Words({5}) + kFirst;
    const struct
    {
        const char* name;
        std::string bytes;
        HRESULT expected;
        std::size_t entries;
        LONG nextId;
    } cases[] = {
        {"cut in the header", Words({1}), vxErrorStreamReadError, 0, 0},
        {"a negative count", Words({-1, 0}), vxErrorUnsupportedFile, 0, 0},
        {"a count far past the stream", Words({0x7FFFFFFF, 1}) + entry, vxErrorStreamReadError, 1, 5},
        // An id past the stored next id must not be handed out again.
        {"a next id below a stored id", Words({1, 1}) + entry, S_OK, 1, 5},
    };
    EXPECT_EQ(0, RunWithAddressSpaceCap(64u << 20,
                                        [&]
                                        {
                                            int failures = 0;
                                            for (const auto& c : cases)
                                            {
                                                CChildGuidMap map;
                                                CMemoryArchiveStream stream(c.bytes);
                                                const HRESULT hr = map.Read(&stream);
                                                if (hr != c.expected || map.Entries().size() != c.entries ||
                                                    map.NextChildId() != c.nextId)
                                                {
                                                    std::fprintf(stderr, "%s: 0x%08X, %zu entries, next %d\n",
                                                                 c.name, static_cast<unsigned>(hr),
                                                                 map.Entries().size(),
                                                                 static_cast<int>(map.NextChildId()));
                                                    ++failures;
                                                }
                                            }
                                            return failures;
                                        }));
}

} // namespace
