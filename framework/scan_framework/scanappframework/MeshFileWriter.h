#pragma once

#include "framework/scan_framework/scanappframework/MeshGridView.h"
#include "framework/scan_framework/scanappframework/MeshTopology.h"

#include <atomic>
#include <cstdint>
#include <string>

// What the scan set file records about a scan besides its mesh.
struct SScanSetParameters
{
    std::int32_t decimation = 1;
    std::int32_t textureScale = 1;
    // The texture region's size.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Rows x axis, y axis, z axis, origin; only the first three values of each row are written.
    double turntablePosition[4][4] = {};
    double position[4][4] = {};
    std::int32_t uOffset = 0;
    std::int32_t vOffset = 0;
    // Empty: the scan's own name with ".jpg".
    std::string textureName;
    // Inches; left out when not positive.
    double calibrationDepth = 0.0;
    std::string guid;
    std::string timestamp;
};

// The files a triangulated range grid leaves the scan engine in: OBJ with its MTL material file,
// VRML 1.0, a plain XYZ point list and the scan set XML file. Each writer names its files after the
// base of the name it is given (the name without its extension, either separator read as '/') with
// a lower-case extension of its own, writes each file beside its target and renames it into place
// once complete, and returns the number of vertices (XYZ: points) written, 0 when the stop flag
// ended it (the flag is then cleared and the files are left as they were), or -1 with the reason in
// failure when a file cannot be written.
class CMeshFileWriter
{
public:
    CMeshFileWriter(const SMeshGridView& grid, const CMeshTopology& topology, std::atomic<bool>& stop);

    std::int32_t WriteObj(const std::string& fileName, std::string& failure);
    std::int32_t WriteVrml(const std::string& fileName, std::string& failure);
    std::int32_t WriteXyz(const std::string& fileName, std::string& failure);
    std::int32_t WriteScanSet(const std::string& fileName, const SScanSetParameters& parameters,
                              std::string& failure);

    // The name without its extension: the text before the last '.' of the last path part.
    static std::string BaseName(const std::string& path);
    // The last path part: the text after the last '/' or '\'.
    static std::string FileName(const std::string& path);
    // The five predefined entities replaced.
    static std::string EscapeXml(const std::string& text);

private:
    // False with the reason in failure when the topology is not the grid's (the grid changed size
    // after triangulating), so that no vertex is read from outside the grid.
    bool CheckTopology(std::string& failure) const;
    bool Stopped();

    const SMeshGridView& m_grid;
    const CMeshTopology& m_topology;
    std::atomic<bool>& m_stop;
};
