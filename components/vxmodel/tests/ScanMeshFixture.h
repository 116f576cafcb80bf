#pragma once

#include "components/vxmodel/CScan.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/tests/ElementDataTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// Reaches the look-up tables of a scan, which its tests fill as the topology load would.
class CScanTestAccess
{
public:
    static CVertexLUT& VertexLUT(CScan& scan) { return scan.m_dataVertexLUT; }
    static CTriangleLUT& TriangleLUT(CScan& scan) { return scan.m_dataTriangleLUT; }
};

namespace scanmesh
{
// A scan of a model, with its storage, whose mesh the test puts into the loaded topology directly,
// marked as the scan's own stored mesh so that loading it again reads nothing.
class CScanMeshTest : public CElementFixture
{
protected:
    void SetUp() override
    {
        CElementFixture::SetUp();
        CScan* scan = nullptr;
        NewElement<CScan>("scan", &scan);
        m_object = static_cast<CComObject<CScan>*>(scan);
        ASSERT_NE(nullptr, m_object);
        m_scan = m_object;
        m_scan->CreateProperties();
    }

    CLumpArrayEx<CTopologyVertex>& VertexArray() { return m_object->Topology().GetSharedVertexLumps(false); }
    CLumpArrayEx<CTopologyTriangle>& TriangleArray()
    {
        return m_object->Topology().GetSharedTriangleLumps(false);
    }

    // Vertex i at (i, 0, 0) with pixel (i / 100, 0).
    static std::vector<CTopologyVertex> Vertices(int count)
    {
        std::vector<CTopologyVertex> vertices(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            vertices[static_cast<std::size_t>(i)].pixel = {static_cast<float>(i) / 100.0f, 0.0f};
            vertices[static_cast<std::size_t>(i)].point = {static_cast<float>(i), 0.0f, 0.0f, 1.0f};
        }
        return vertices;
    }

    static std::vector<VXVertex> ClientVertices(int count)
    {
        std::vector<VXVertex> vertices(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            vertices[static_cast<std::size_t>(i)].x = static_cast<float>(i);
        }
        return vertices;
    }

    // The vertices as given and the triangles after the placeholder.
    void LoadMesh(const std::vector<CTopologyVertex>& vertices, const std::vector<VXTriangle>& triangles)
    {
        auto& v = m_object->Topology().GetSharedVertexLumps(true);
        auto& t = m_object->Topology().GetSharedTriangleLumps(true);
        for (const CTopologyVertex& vertex : vertices)
        {
            v.SetAtGrow(v.GetSize(), vertex);
        }
        t.SetAtGrow(0, CTopologyTriangle{});
        for (const VXTriangle& triangle : triangles)
        {
            CTopologyTriangle face;
            face.triangle = triangle;
            t.SetAtGrow(t.GetSize(), face);
        }
        CComBSTR guid;
        m_scan->get_GUID(&guid);
        const std::u16string_view text = guid.View();
        m_object->Topology().TopologyOwnerGUID(std::string(text.begin(), text.end()));
        m_object->Topology().SetSharedTopologyKind(CScan::kStoredTopology);
    }

    // A w x h lattice of vertices 1 .. w*h (column by column) in the vertex look-up table, and in the
    // triangle look-up table each quad's two triangles: layer 0 (top left, top right, bottom left)
    // and layer 1 (top right, bottom right, bottom left). `missing` cells hold no vertex, and the
    // triangles that would use them are left out.
    void LoadGrid(int w, int h, const std::vector<std::pair<int, int>>& missing = {})
    {
        const auto index = [h](int x, int y) { return x * h + y + 1; };
        const auto present = [&](int x, int y)
        {
            for (const auto& [mx, my] : missing)
            {
                if (mx == x && my == y)
                {
                    return false;
                }
            }
            return true;
        };
        std::vector<CTopologyVertex> vertices = Vertices(w * h + 1);
        std::vector<VXTriangle> triangles;
        CVertexLUT& vlut = CScanTestAccess::VertexLUT(*m_object);
        CTriangleLUT& tlut = CScanTestAccess::TriangleLUT(*m_object);
        vlut.m_cells.Resize(w, h, 0);
        // One cell per texture pixel from the origin.
        vlut.m_cells.SetFrame(0, w - 1, 0, h - 1, 1);
        tlut.m_cells.Resize(w - 1, h - 1, 0);
        for (int x = 0; x < w; ++x)
        {
            for (int y = 0; y < h; ++y)
            {
                vlut.m_cells.SetAt(x, y, 0, present(x, y) ? index(x, y) : 0);
                if (x + 1 < w && y + 1 < h)
                {
                    tlut.m_cells.SetAt(x, y, 0, 0);
                    tlut.m_cells.SetAt(x, y, 1, 0);
                }
            }
        }
        for (int x = 0; x + 1 < w; ++x)
        {
            for (int y = 0; y + 1 < h; ++y)
            {
                const std::pair<int, int> corners[2][3] = {{{x, y}, {x + 1, y}, {x, y + 1}},
                                                           {{x + 1, y}, {x + 1, y + 1}, {x, y + 1}}};
                for (int layer = 0; layer < 2; ++layer)
                {
                    const auto& c = corners[layer];
                    if (!present(c[0].first, c[0].second) || !present(c[1].first, c[1].second) ||
                        !present(c[2].first, c[2].second))
                    {
                        continue;
                    }
                    triangles.push_back({index(c[0].first, c[0].second), index(c[1].first, c[1].second),
                                         index(c[2].first, c[2].second)});
                    tlut.m_cells.SetAt(x, y, layer, static_cast<int>(triangles.size()));
                }
            }
        }
        LoadMesh(vertices, triangles);
    }

    CComObject<CScan>* m_object = nullptr;
    CComPtr<IScan> m_scan;
};
} // namespace scanmesh
