// A model's loaded mesh in the "Topology" stream: the stored layout, meshes larger than one chunk,
// meshes larger than the format holds, and counts and indices that a damaged file makes up.

#include "components/vxmodel/CSharedTopology.h"
#include "components/vxmodel/tests/RecordArchiveTest.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace archivetest;

class TopologyStreamTest : public CRecordArchiveTest
{
protected:
    Bytes Written(const CSharedTopology& topology)
    {
        CComPtr<IArchiveStream> stream = NewStream(u"Topology", Bytes(100, 0xEE));
        EXPECT_EQ(S_OK, topology.WriteTopology(stream));
        return StreamBytes(*stream);
    }
};

// A flat grid mesh in the z = 0 plane: `triangles` triangles over their own three vertices,
// placeholders at 0.
void FillMesh(CSharedTopology& topology, std::uint32_t triangles)
{
    auto& vertices = topology.GetSharedVertexLumps(true);
    auto& faces = topology.GetSharedTriangleLumps(true);
    vertices.SetSize(1 + 3 * triangles);
    faces.SetSize(1 + triangles);
    vertices[0] = CTopologyVertex{};
    faces[0] = CTopologyTriangle{};
    for (std::uint32_t t = 0; t < triangles; ++t)
    {
        const float x = static_cast<float>(t);
        const std::uint32_t first = 1 + 3 * t;
        const float corners[3][2] = {{x, 0}, {x + 1, 0}, {x, 1}};
        for (std::uint32_t k = 0; k < 3; ++k)
        {
            CTopologyVertex vertex;
            vertex.pixel = {x / 10, static_cast<float>(k) / 10};
            vertex.point = {corners[k][0], corners[k][1], 0, 1};
            vertices[first + k] = vertex;
        }
        faces[1 + t] = CTopologyTriangle{
            {static_cast<LONG>(first), static_cast<LONG>(first + 1), static_cast<LONG>(first + 2)}, {}};
    }
}

TEST_F(TopologyStreamTest, TheStreamHoldsTheCountsAndEveryElement)
{
    CSharedTopology empty;
    EXPECT_EQ((Bytes{0, 0, 0, 0, 0, 0, 0, 0}), Written(empty));

    CSharedTopology topology;
    FillMesh(topology, 1);
    const Bytes bytes = Written(topology);
    ASSERT_EQ(8u + 20u * 4u + 12u * 2u, bytes.size());
    EXPECT_EQ((Bytes{4, 0, 0, 0}), Bytes(bytes.begin(), bytes.begin() + 4));
    float second[5];
    std::memcpy(second, bytes.data() + 4 + 20, sizeof second);
    EXPECT_EQ(0.0f, second[0]);
    EXPECT_EQ(0.0f, second[1]);
    EXPECT_EQ(0.0f, second[2]);
    EXPECT_EQ((Bytes{2, 0, 0, 0}), Bytes(bytes.begin() + 84, bytes.begin() + 88));
}

TEST_F(TopologyStreamTest, MeshesOfManyChunksReadBackWholeWithTheirNormals)
{
    // 3148 vertices and 6297 triangles make a chunk, and the format holds 1000 chunks: the largest
    // mesh here fills all but the last vertex chunk's last few places.
    for (std::uint32_t triangles : {2u, 5000u, 1000u * 3148u / 3u - 1u})
    {
        CSharedTopology written;
        FillMesh(written, triangles);
        CComPtr<IArchiveStream> stream = NewStream(u"Topology");
        ASSERT_EQ(S_OK, written.WriteTopology(stream));
        ASSERT_EQ(S_OK, stream->Seek(0));

        CSharedTopology read;
        ASSERT_EQ(S_OK, read.ReadTopology(stream)) << triangles;
        auto& vertices = read.GetSharedVertexLumps(false);
        auto& faces = read.GetSharedTriangleLumps(false);
        ASSERT_EQ(1 + 3 * triangles, vertices.GetSize());
        ASSERT_EQ(1 + triangles, faces.GetSize());
        const std::uint32_t last = triangles;
        EXPECT_EQ(static_cast<LONG>(3 * last), faces[last].triangle.c);
        EXPECT_EQ(static_cast<float>(last - 1), vertices[3 * last].point.x);
        EXPECT_EQ(1.0f, vertices[3 * last].point.w);
        EXPECT_NEAR(1.0f, faces[last].normal.k, 1e-6f);
        EXPECT_NEAR(1.0f, vertices[3 * last].normal.k, 1e-6f);
        EXPECT_NEAR(std::sqrt(2.0f), read.GetAverageDiagonalLength(), 1e-3f);
    }
}

TEST_F(TopologyStreamTest, AMeshLargerThanTheFormatIsRefusedWithoutTouchingTheStream)
{
    // One vertex chunk more than the format holds; before, the writer stopped after 1000 chunks and
    // the mesh was silently cut short.
    CSharedTopology topology;
    FillMesh(topology, 1000u * 3148u / 3u + 1u);
    ASSERT_GT(topology.GetSharedVertexLumps(false).GetSize(), 3148000u);
    CComPtr<IArchiveStream> stream = NewStream(u"Topology", Bytes(100, 0xEE));
    EXPECT_EQ(vxErrorIndexOutOfRange, topology.WriteTopology(stream));
    EXPECT_EQ(Bytes(100, 0xEE), StreamBytes(*stream));
}

TEST_F(TopologyStreamTest, DamagedStreamsAreRefusedWithoutAllocatingPastThem)
{
    CSharedTopology topology;
    FillMesh(topology, 2);
    const Bytes good = Written(topology);
    auto withLong = [&](std::size_t offset, std::int32_t value)
    {
        Bytes bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    const std::size_t triangleCount = 4 + 20 * 7;
    ExpectDamagedStreams(
        u"Topology",
        {
            {"no vertex count", {}, vxErrorStreamReadError},
            {"negative vertex count", withLong(0, -1), E_FAIL},
            {"vertex count past the end", withLong(0, 3148000), vxErrorStreamReadError},
            {"vertex count far past the end", withLong(0, 0x7FFFFFFF), vxErrorIndexOutOfRange},
            {"no triangle count", Bytes(good.begin(), good.begin() + triangleCount), vxErrorStreamReadError},
            {"negative triangle count", withLong(triangleCount, -5), E_FAIL},
            {"triangle count past the end", withLong(triangleCount, 6297000), vxErrorStreamReadError},
            {"triangle count far past the end", withLong(triangleCount, 0x7FFFFFFF), vxErrorIndexOutOfRange},
            {"last corner cut short", Bytes(good.begin(), good.end() - 1), vxErrorStreamReadError},
            {"vertex count over the format's limit", withLong(0, 3148001), vxErrorIndexOutOfRange},
            {"triangle count over the format's limit", withLong(triangleCount, 6297001),
             vxErrorIndexOutOfRange},
            {"corners outside the mesh", withLong(triangleCount + 4 + 12, 1000), vxErrorIndexOutOfRange},
            {"negative corner", withLong(triangleCount + 4 + 16, -3), vxErrorIndexOutOfRange},
        },
        [](IArchiveStream* stream, HRESULT expected)
        {
            // Whatever was loaded before, nothing of a refused mesh stays.
            CSharedTopology read;
            FillMesh(read, 3);
            const HRESULT hr = read.ReadTopology(stream);
            return hr == expected && (SUCCEEDED(hr) || (read.GetSharedVertexLumps(false).GetSize() == 0 &&
                                                        read.GetSharedTriangleLumps(false).GetSize() == 0));
        });
}
} // namespace
