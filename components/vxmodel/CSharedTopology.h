#pragma once

#include "components/vxmodel/CDataTopology.h"
#include "components/vxmodel/CLumpArrayEx.h"

#include "compat/com/HResult.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

class IArchiveStream;

// The loaded topology of one model: the vertex and triangle arrays that hold the mesh of the one
// scan or surface loaded at a time, the mark naming whose mesh that is, the mesh's XY range and its
// average triangle diagonal.
//
// There is one per model, not one per process: with a single set two models processed at once would
// load their meshes into the same arrays. The element methods that load, change or read the mesh hold
// the topology's lock while they run, so two threads working on one model's elements take turns.
class CSharedTopology
{
public:
    static constexpr std::uint32_t kLumpSize = 8192;
    static constexpr const char* kUninitialized = "uninitialized";
    // The mark a closed model leaves, so that no element takes the arrays for its own.
    static constexpr const char* kClosed = "dummy";
    // The mark an element's unload leaves, and the mark of a mesh whose stream could not be read.
    static constexpr const char* kUnloaded = "dummy guid";
    static constexpr const char* kReadError = "read error";

    CSharedTopology() = default;
    CSharedTopology(const CSharedTopology&) = delete;
    CSharedTopology& operator=(const CSharedTopology&) = delete;

    // With reset the array is emptied first.
    CLumpArrayEx<CTopologyVertex>& GetSharedVertexLumps(bool reset);
    CLumpArrayEx<CTopologyTriangle>& GetSharedTriangleLumps(bool reset);

    // A non-empty guid becomes the mark; returns the mark after that, so an empty one only reads it.
    std::string TopologyOwnerGUID(const std::string& guid);

    void GetXYRange(float& xMin, float& xMax, float& yMin, float& yMax) const;
    void SetXYRange(float xMin, float xMax, float yMin, float yMax);

    // What the first topology descriptor bound to this topology does: the XY range empty (minima
    // FLT_MAX, maxima -FLT_MAX) and both arrays emptied. Later calls change nothing.
    void Prepare();

    // The triangles' normals and the mean length of their b-c edges, kept as a float; element 0 is
    // the placeholder. A triangle naming a vertex outside the vertex array stops the computation:
    // the normals written so far stay and the average stays 0.
    void ComputeTriangleNormals();
    float GetAverageDiagonalLength() const { return m_averageDiagonal; }
    // Vertex normals: the normalised sum of the normals of the triangles around each vertex, leaving
    // out the triangles in `excluded` and those without a normal; element 0 gets (0, 0, 1).
    void ComputeVertexNormals(const std::set<std::uint32_t>& excluded);
    // Triangle normals, then vertex normals over all triangles.
    void ComputeNormals();
    // The unit normal of the triangle a, b, c: normalize(normalize(b - a) x normalize(c - a)), a vector
    // of length zero within 10 float ulps left as it is.
    static vec3d<float, 0> TriangleNormal(const pnt3d<float, 0>& a, const pnt3d<float, 0>& b,
                                          const pnt3d<float, 0>& c);
    // Reverses the orientation: corners a and b of every triangle exchanged, every triangle and vertex
    // normal negated; the placeholders included.
    void Flip();

    // Adds to `culled` every triangle whose normal leans further than `angle` (radians; outside
    // 0.0001 to pi/2 only triangles facing away count) from +z and, when `maxEdgeLength` is above
    // 0.001, every triangle with a longer edge. Returns the number of failed tests; raises a CError
    // "Error in CullTriangles" when either array is empty.
    std::int32_t CullTriangles(double angle, float maxEdgeLength, std::set<std::uint32_t>& culled);

    // The mesh in the "Topology" stream: the vertex count, u, v, x, y, z of every vertex, the
    // triangle count and a, b, c of every triangle, written and read in chunks of 3148 vertices and
    // 6297 triangles, at most 1000 chunks of each. A mesh with more elements than that is refused
    // with vxErrorIndexOutOfRange before the stream is touched, never cut short.
    HRESULT WriteTopology(IArchiveStream* stream) const;
    // Replaces both arrays by the stream's mesh, then computes its normals. The stored counts are
    // claims: elements are taken as far as the stream holds them, so a count past the stream's end
    // gives the stream's read error having allocated no more than the stream. A negative count is
    // E_FAIL; a count over the format's limit or a triangle corner outside the vertex array is
    // vxErrorIndexOutOfRange. On any failure both arrays are left empty.
    HRESULT ReadTopology(IArchiveStream* stream);

    // Held by every element method that loads, changes or reads the arrays; the same thread may take
    // it again.
    std::recursive_mutex& Mutex() { return m_mutex; }

    // The kind of the mesh the arrays hold, as the owner's topology kind counts it.
    std::int32_t SharedTopologyKind() const { return m_kind; }
    void SetSharedTopologyKind(std::int32_t kind) { m_kind = kind; }

private:
    // Every triangle corner names a vertex of the array (or the placeholder 0).
    bool CornersInside() const;

    CLumpArrayEx<CTopologyVertex> m_vertices{kLumpSize};
    CLumpArrayEx<CTopologyTriangle> m_triangles{kLumpSize};
    std::string m_owner = kUninitialized;
    float m_xMin = 0;
    float m_xMax = 0;
    float m_yMin = 0;
    float m_yMax = 0;
    float m_averageDiagonal = 0;
    std::int32_t m_kind = 0;
    std::recursive_mutex m_mutex;
    bool m_prepared = false;
};
