#pragma once

#include "components/vxmodel/CScan.h"
#include "components/vxmodel/tests/ArchiveTestSupport.h"
#include "components/vxmodel/tests/ImportExportTestSupport.h"

#include <cstring>

#include <string>
#include <vector>

// The scan's members that the tests of its records and raw depth set up directly.
class CScanTestAccess
{
public:
    static CScan& Of(IScan* scan) { return *static_cast<CScan*>(scan); }

    // The scan's loaded topology holds `vertices` vertices and `triangles` triangles (placeholders
    // included) as this scan's stored mesh, triangle n naming vertices n, n + 1 and n + 2.
    static void OwnMesh(IScan* scan, std::uint32_t vertices, std::uint32_t triangles)
    {
        CScan& object = Of(scan);
        CSharedTopology& topology = object.Topology();
        auto& vertexArray = topology.GetSharedVertexLumps(true);
        auto& triangleArray = topology.GetSharedTriangleLumps(true);
        vertexArray.SetSize(vertices);
        triangleArray.SetSize(triangles);
        for (std::uint32_t n = 1; n < triangles; ++n)
        {
            const LONG a = static_cast<LONG>(n % vertices);
            triangleArray[n].triangle =
                VXTriangle{a, static_cast<LONG>((n + 1) % vertices), static_cast<LONG>((n + 2) % vertices)};
        }
        object.m_topologyKind = CScan::kStoredTopology;
        topology.SetSharedTopologyKind(CScan::kStoredTopology);
        topology.TopologyOwnerGUID(object.Properties().GetGUID());
    }
    static void SetTopologyKind(IScan* scan, std::int32_t kind) { Of(scan).m_topologyKind = kind; }
    static CSharedTopology& Topology(IScan* scan) { return Of(scan).Topology(); }
    static CMatrix<float, 1, 0>& RawDepth(IScan* scan) { return Of(scan).m_dataRawDepth.m_matrix; }
    static CMatrix<int, 1, 0>& VertexLUT(IScan* scan) { return Of(scan).m_dataVertexLUT.m_cells; }
    static CElementProperties& Properties(IScan* scan) { return Of(scan).m_properties; }
    static VXFilterParms& FilterParms(IScan* scan) { return Of(scan).m_dataParms.m_filter; }
};

// A scan in a new model file, with helpers for its streams.
class CScanTest : public CModelFolderTest
{
protected:
    void SetUp() override
    {
        CModelFolderTest::SetUp();
        m_model = NewModel("a.scn");
        m_scan = AddScan(AddFamily(Root(m_model), u"F"), u"S");
    }
    void TearDown() override
    {
        m_scan = nullptr;
        if (m_model != nullptr)
        {
            m_model->Close();
        }
        m_model = nullptr;
        CModelFolderTest::TearDown();
    }

    static CComPtr<IArchiveStream> StreamOf(IScan* scan, const char16_t* name, bool add = false)
    {
        CComPtr<IArchiveStorage> storage;
        CComPtr<IArchiveStreams> streams;
        CComPtr<IArchiveStream> stream;
        if (FAILED(scan->get_Element(&storage)) || FAILED(storage->get_Streams(&streams)))
        {
            return nullptr;
        }
        const HRESULT hr =
            add ? streams->get_Add(CComBSTR(name), &stream) : streams->get_ItemKey(CComBSTR(name), &stream);
        return SUCCEEDED(hr) ? stream : nullptr;
    }
    // The stream's bytes, or "missing".
    static std::string Stream(IScan* scan, const char16_t* name)
    {
        CComPtr<IArchiveStream> stream = StreamOf(scan, name);
        if (stream == nullptr)
        {
            return "missing";
        }
        const archivetest::Bytes bytes = archivetest::StreamBytes(*stream);
        return std::string(bytes.begin(), bytes.end());
    }
    // Replaces the stream's content by `bytes`.
    static void PutStream(IScan* scan, const char16_t* name, const std::string& bytes)
    {
        CComPtr<IArchiveStream> stream = StreamOf(scan, name, true);
        ASSERT_NE(nullptr, stream.Get());
        ASSERT_EQ(S_OK, stream->put_Size(static_cast<LONG>(bytes.size())));
        ASSERT_EQ(S_OK, stream->Seek(0));
        ASSERT_EQ(S_OK, stream->WriteData(bytes.data(), static_cast<LONG>(bytes.size())));
    }
    template <class T> static T At(const std::string& bytes, std::size_t offset)
    {
        T value{};
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }

    static VXDepthParms Grid(LONG w, LONG h)
    {
        VXDepthParms parms{};
        parms.w = w;
        parms.h = h;
        parms.enable_red_only = 1;
        parms.uScale = 1;
        parms.vScale = 1;
        return parms;
    }
    static std::vector<VXUVDepth> Depth(IScan* scan, HRESULT expected = S_OK)
    {
        LONG count = 0;
        EXPECT_EQ(S_OK, scan->GetDepth(&count, nullptr));
        std::vector<VXUVDepth> samples(static_cast<std::size_t>(count));
        if (count > 0)
        {
            EXPECT_EQ(expected, scan->GetDepth(&count, samples.data()));
        }
        return samples;
    }

    CComPtr<IModel> m_model;
    CComPtr<IScan> m_scan;
};

inline bool operator==(const VXUVDepth& a, const VXUVDepth& b)
{
    return a.u == b.u && a.v == b.v && a.depth == b.depth;
}
