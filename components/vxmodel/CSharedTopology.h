#pragma once

#include "components/vxmodel/CDataTopology.h"
#include "components/vxmodel/CLumpArrayEx.h"

#include <cstdint>
#include <string>

// The loaded topology of one model: the vertex and triangle arrays that hold the mesh of the one
// scan or surface loaded at a time, the mark naming whose mesh that is, the mesh's XY range and its
// average triangle diagonal.
//
// There is one per model, not one per process: each open model runs on its own model thread, and
// with a single set two models processed at once would load their meshes into the same arrays.
// Within a model the users take no lock, as the element methods of one model never run at once.
class CSharedTopology
{
public:
    static constexpr std::uint32_t kLumpSize = 8192;
    static constexpr const char* kUninitialized = "uninitialized";
    // The mark a closed model leaves, so that no element takes the arrays for its own.
    static constexpr const char* kClosed = "dummy";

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

private:
    CLumpArrayEx<CTopologyVertex> m_vertices{kLumpSize};
    CLumpArrayEx<CTopologyTriangle> m_triangles{kLumpSize};
    std::string m_owner = kUninitialized;
    float m_xMin = 0;
    float m_xMax = 0;
    float m_yMin = 0;
    float m_yMax = 0;
    float m_averageDiagonal = 0;
    bool m_prepared = false;
};
