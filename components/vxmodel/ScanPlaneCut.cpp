#include "components/vxmodel/CElementPosition.h"
#include "components/vxmodel/CPlaneCutEdge.h"
#include "components/vxmodel/CRigidTransform.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/ScanQuery.h"
#include "components/vxmodel/StoreSecrets.h"

#include "compat/registry/RegistryKey.h"
#include "shared/platform/ReplacementFile.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

// Sections of a scan's mesh with planes, written as curve files.

namespace
{
using Point = CPlaneCutEdge::Point;

// Numbers the curve files of the process; never reset.
int g_fileCounter = 0;

std::mutex g_folderLock;
std::string g_folder;

CRigidTransform FromPlane(const VXPlane& plane)
{
    CRigidTransform frame;
    PlaneToRigidTransform(plane, frame, 1.0f);
    return frame;
}

Point Apply(const CRigidTransform& frame, double x, double y, double z)
{
    const std::array<double, 3> p = frame.TransformPoint({x, y, z});
    return Point{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 1};
}

struct SCrossing
{
    LONG first;
    LONG second;
    Point point;
};

// Chains the crossings across the triangles they share, from the mesh boundary inwards; a chain
// starts at a boundary crossing, so a closed section that touches no boundary gives none.
std::vector<std::vector<Point>> Sections(std::vector<SCrossing> crossings)
{
    std::vector<std::vector<std::size_t>> chains;
    for (std::size_t k = crossings.size(); k-- > 0;)
    {
        if (crossings[k].second != -1 || crossings[k].first == -1)
        {
            continue;
        }
        std::vector<std::size_t> chain{k};
        LONG current = crossings[k].first;
        crossings[k].first = -1;
        for (;;)
        {
            std::size_t next = crossings.size();
            for (std::size_t j = crossings.size(); j-- > 0;)
            {
                if (crossings[j].first == current || crossings[j].second == current)
                {
                    next = j;
                    break;
                }
            }
            if (next == crossings.size())
            {
                break;
            }
            chain.push_back(next);
            SCrossing& crossing = crossings[next];
            LONG& taken = crossing.first == current ? crossing.first : crossing.second;
            LONG& other = &taken == &crossing.first ? crossing.second : crossing.first;
            taken = -1;
            if (other == -1)
            {
                break;
            }
            current = other;
            other = -1;
        }
        chains.push_back(std::move(chain));
    }
    std::vector<std::vector<Point>> polylines;
    for (auto chain = chains.rbegin(); chain != chains.rend(); ++chain)
    {
        if (chain->size() >= 2)
        {
            std::vector<Point>& polyline = polylines.emplace_back();
            for (auto k = chain->rbegin(); k != chain->rend(); ++k)
            {
                polyline.push_back(crossings[*k].point);
            }
        }
    }
    return polylines;
}

std::string FileName(int a, int b, int c)
{
    char name[64];
    std::snprintf(name, sizeof name, "planecut_out_%d_%d_%d.sldcrv", a, b, c);
    return name;
}

// Writes text as the whole of the file `name` in `folder`, through a temporary file renamed over it.
bool WriteWhole(const std::string& folder, const std::string& name, const std::string& text)
{
    CReplacementFile file((std::filesystem::path(folder) / name).string());
    if (file.Create() != 0)
    {
        return false;
    }
    for (std::size_t done = 0; done < text.size();)
    {
        const ssize_t written = ::write(file.GetDescriptor(), text.data() + done, text.size() - done);
        if (written <= 0)
        {
            file.Discard();
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return file.Commit() == 0;
}

// Writes one section polyline (model frame): the first point is left out, a point closer than 0.001
// to the one before it too; the file ends after the point at index 255, which opens the next file.
void WritePolyline(const std::string& folder, int plane, int line, const std::vector<Point>& points)
{
    std::string name = FileName(g_fileCounter++, plane, line);
    std::string text;
    bool split = false;
    for (std::size_t k = 1; k < points.size(); ++k)
    {
        const Point& p = points[k];
        const Point& q = points[k - 1];
        const double dx = p.x - q.x;
        const double dy = p.y - q.y;
        const double dz = p.z - q.z;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) <= 0.001)
        {
            continue;
        }
        char entry[128];
        std::snprintf(entry, sizeof entry, "%g %g %g \n", static_cast<double>(p.x), static_cast<double>(p.y),
                      static_cast<double>(p.z));
        text += entry;
        if (k == 255 && !split)
        {
            WriteWhole(folder, name, text);
            name = FileName(plane, line, g_fileCounter++);
            text = entry;
            split = true;
        }
    }
    WriteWhole(folder, name, text);
}
} // namespace

std::string CScan::PlaneCutFolder()
{
    {
        const std::lock_guard<std::mutex> guard(g_folderLock);
        if (!g_folder.empty())
        {
            return g_folder;
        }
    }
    CRegistryKey key;
    std::string folder;
    if (CRegistryKey::Open(ERegistryHive::LocalMachine, kStoreSecretsKeyPath, true, key) ==
            ERegistryResult::Success &&
        key.GetString("DiagnosticFolder", folder) == ERegistryResult::Success && !folder.empty())
    {
        return folder;
    }
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    return error ? std::string(".") : temporary.string();
}

void CScan::SetPlaneCutFolder(const std::string& folder)
{
    const std::lock_guard<std::mutex> guard(g_folderLock);
    g_folder = folder;
}

HRESULT CScan::PlaneCut(VXPlane* pPlane, LONG repeat, float delta)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::PlaneCut");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pPlane == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::PlaneCut (pPlane)");
            }
            return WithLoadedTopology(*this, 0, true, [&] { return PlaneCutLoaded(*pPlane, repeat, delta); });
        });
}

HRESULT CScan::PlaneCutLoaded(const VXPlane& plane, LONG repeat, float delta)
{
    VXPlane position{};
    HRESULT hr = get_AbsolutePosition(&position);
    float units = 1.0f;
    if (SUCCEEDED(hr) && Model() != nullptr)
    {
        hr = Model()->get_UnitsPerInch(&units);
    }
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    const auto count = static_cast<std::int16_t>(repeat);
    const int n = std::abs(static_cast<int>(count));
    const CRigidTransform first = FromPlane(plane);
    std::vector<CRigidTransform> planes{first};
    for (int i = 1; i <= n; ++i)
    {
        const double amount = static_cast<double>(i) * delta;
        // Moved along the plane's own z axis, or turned about its own y axis.
        const CRigidTransform step =
            count > 0 ? CRigidTransform(0, 0, amount, 0, 0, 0) : CRigidTransform(0, 0, 0, 0, amount, 0);
        planes.push_back(step.Multiply(first));
    }

    CEdgeMap edges;
    _doBuildEdgeMap(edges);
    const auto& vertices = Topology().GetSharedVertexLumps(false);
    const CRigidTransform scan = FromPlane(position);
    const std::string folder = PlaneCutFolder();
    std::vector<Point> points(vertices.GetSize());
    for (std::size_t i = 0; i < planes.size(); ++i)
    {
        // The mesh's inches carried into model units, then from the scan's place into the plane's frame.
        const CRigidTransform toPlane = scan.Multiply(planes[i].Inverse());
        for (std::uint32_t k = vertices.GetSize(); k-- > 1;)
        {
            const auto& p = vertices[k].point;
            points[k] = Apply(toPlane, static_cast<double>(p.x) * units, static_cast<double>(p.y) * units,
                              static_cast<double>(p.z) * units);
        }
        std::vector<SCrossing> crossings;
        for (const auto& [edge, triangles] : edges)
        {
            const CPlaneCutEdge cut(edge.first, edge.second);
            if (cut.m_first < 1 || cut.m_second < 1 ||
                static_cast<std::size_t>(cut.m_first) >= points.size() ||
                static_cast<std::size_t>(cut.m_second) >= points.size())
            {
                continue;
            }
            const Point& a = points[static_cast<std::size_t>(cut.m_first)];
            const Point& b = points[static_cast<std::size_t>(cut.m_second)];
            // An edge lying in the plane gives its midpoint.
            Point crossing{(a.x + b.x) / 2, (a.y + b.y) / 2, 0, 1};
            if (cut.Crossing(points, crossing))
            {
                crossings.push_back(SCrossing{triangles.first, triangles.second,
                                              Apply(planes[i], crossing.x, crossing.y, crossing.z)});
            }
        }
        const std::vector<std::vector<Point>> polylines = Sections(std::move(crossings));
        for (std::size_t j = 0; j < polylines.size(); ++j)
        {
            if (polylines[j].size() > 2)
            {
                WritePolyline(folder, static_cast<int>(i), static_cast<int>(j), polylines[j]);
            }
        }
    }
    return S_OK;
}
