#include "framework/scan_framework/scanappframework/Mesh.h"

#include "framework/scan_framework/scanappframework/GridTextReader.h"
#include "framework/scan_framework/scanappframework/MeshFileWriter.h"
#include "framework/scan_framework/scanappframework/MeshTextOutput.h"
#include "shared/platform/NativePath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace
{
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

IMeshError* NewMeshError(const std::string& cause, const char* message)
{
    return new IMeshError(cause.empty() ? nullptr : new CError(nullptr, cause.c_str()), message);
}

// Exactly 0, 1 or -1 when within the last place of them, so an unturned pose is written exactly.
double Snap(double value)
{
    for (const double exact : {0.0, 1.0, -1.0})
    {
        if (std::fabs(value - exact) <= kEpsilon)
        {
            return exact;
        }
    }
    return value;
}

bool EndsWithNoCase(const std::string& text, const char* ending)
{
    const std::string tail(ending);
    return text.size() >= tail.size() &&
           NativePath::EqualNoCase(text.substr(text.size() - tail.size()), tail);
}
} // namespace

void CMesh::Load(const char* fileName, std::int32_t border)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<SGridTextRecord> records;
    std::string failure;
    switch (CGridTextReader::Read(fileName ? fileName : "", width, height, records, failure))
    {
    case CGridTextReader::eCannotOpen:
        throw NewMeshError(failure, "Unable to open the XYZ file.");
    case CGridTextReader::eRefused:
        throw NewMeshError(failure, "Unable to read the XYZ file.");
    case CGridTextReader::eRead:
        break;
    }
    const std::int64_t ringed =
        (std::int64_t{width} + 2 * std::int64_t{border}) * (height + 2 * std::int64_t{border});
    if (border < 0 || ringed > CGridTextReader::kMaxCells || !ResizeMesh(width, height, border))
    {
        throw NewMeshError(std::string(fileName) + ": a grid of " + std::to_string(width) + " x " +
                               std::to_string(height) + " cells with a border of " + std::to_string(border) +
                               " cannot be made.",
                           "Unable to read the XYZ file.");
    }
    for (const SGridTextRecord& record : records)
    {
        if (m_stop.load(std::memory_order_relaxed))
        {
            m_stop.store(false);
            break;
        }
        if (record.row == -1 || record.column < 0 || record.row < 0 || record.column >= width ||
            record.row >= height)
        {
            continue;
        }
        Set(record.column, record.row, 0, record.x);
        Set(record.column, record.row, 1, record.y);
        Set(record.column, record.row, 2, record.z);
    }
}

std::int32_t CMesh::Write(const char* fileName)
{
    const std::string name = fileName ? fileName : "";
    const SMeshGridView view = GetView();
    CMeshFileWriter writer(view, m_topology, m_stop);
    std::string failure;
    if (EndsWithNoCase(name, ".obj"))
    {
        const std::int32_t written = writer.WriteObj(name, failure);
        if (written < 0)
        {
            throw NewMeshError(failure, "Unable to write the OBJ and MTL files.");
        }
        return written;
    }
    if (EndsWithNoCase(name, ".wrl"))
    {
        const std::int32_t written = writer.WriteVrml(name, failure);
        if (written < 0)
        {
            throw NewMeshError(failure, "Unable to write the VRML file.");
        }
        return written;
    }
    if (EndsWithNoCase(name, ".xyz"))
    {
        const std::int32_t written = writer.WriteXyz(name, failure);
        if (written < 0)
        {
            throw NewMeshError(failure, "Unable to write the XYZ file.");
        }
        return written;
    }
    throw new IMeshError(nullptr, "Unknown output file type.");
}

std::int32_t CMesh::WriteScanSet(std::int32_t decimation, std::int32_t textureScale, std::int32_t width,
                                 std::int32_t height, double tx, double ty, double tz, double angle,
                                 const char* fileName, double calibrationDepth, const char* guid,
                                 const char* timestamp)
{
    SScanSetParameters parameters;
    parameters.decimation = std::max(decimation, 1);
    parameters.textureScale = textureScale;
    parameters.width = width;
    parameters.height = height;
    const double cosine = Snap(std::cos(angle));
    const double sine = Snap(std::sin(angle));
    const double turntable[4][4] = {
        {cosine, 0, -sine, 0}, {0, 1, 0, 0}, {sine, 0, cosine, 0}, {tx, ty, tz, 1}};
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            parameters.turntablePosition[row][column] = turntable[row][column];
            parameters.position[row][column] = row == column ? 1.0 : 0.0;
        }
    }
    parameters.calibrationDepth = calibrationDepth;
    parameters.guid = guid ? guid : "";
    parameters.timestamp = timestamp ? timestamp : "";
    const SMeshGridView view = GetView();
    CMeshFileWriter writer(view, m_topology, m_stop);
    std::string failure;
    const std::int32_t written = writer.WriteScanSet(fileName ? fileName : "", parameters, failure);
    if (written < 0)
    {
        throw NewMeshError(failure, "Unable to write the Varnholt file.");
    }
    return written;
}

void CMesh::DumpChannel(const char* fileName, std::int32_t channel)
{
    if (channel < 0 || channel > 2 || !fileName)
    {
        return;
    }
    CMeshTextOutput out(NativePath::Normalize(fileName));
    if (!out.Open())
    {
        return;
    }
    for (int y = 0; y < GetHeight(); ++y)
    {
        for (int x = 0; x < GetWidth(); ++x)
        {
            if (!IsNull(x, y, channel))
            {
                out.General(Cell(x, y, channel));
            }
            out.Text("\t");
        }
        out.NewLine();
    }
    out.Commit();
}

void CMesh::Stop()
{
    m_stop.store(true);
}

void CMesh::Clear()
{
    ResizeMesh(0, 0, 0);
}

void CMesh::Center()
{
    double maximum[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    double minimum[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    bool found = false;
    for (int y = 0; y < GetHeight(); ++y)
    {
        for (int x = 0; x < GetWidth(); ++x)
        {
            const double* sample = &Cell(x, y, 0);
            if (IsNull(x, y, 0) || !std::isfinite(sample[0]) || !std::isfinite(sample[1]) ||
                !std::isfinite(sample[2]))
            {
                continue;
            }
            found = true;
            for (int c = 0; c < 3; ++c)
            {
                maximum[c] = std::max(maximum[c], sample[c]);
                minimum[c] = std::min(minimum[c], sample[c]);
            }
        }
    }
    if (!found)
    {
        return;
    }
    ClearEdgeCounts();
    for (int y = 0; y < GetHeight(); ++y)
    {
        for (int x = 0; x < GetWidth(); ++x)
        {
            if (IsNull(x, y, 0))
            {
                continue;
            }
            for (int c = 0; c < 3; ++c)
            {
                Cell(x, y, c) -= minimum[c] + (maximum[c] - minimum[c]) / 2.0;
            }
        }
    }
}

void CMesh::Triangulate(double maxGap)
{
    if (std::isnan(maxGap))
    {
        throw NewMeshError("The gap limit is not a number.", "Unable to create the mesh topology.");
    }
    if (GetWidth() < 2 || GetHeight() < 2)
    {
        m_topology.Triangulate(GetView(), maxGap, m_stop);
        throw NewMeshError("A grid of " + std::to_string(GetWidth()) + " x " + std::to_string(GetHeight()) +
                               " cells is too small to triangulate: it needs 2 x 2 at least.",
                           "Unable to create the mesh topology.");
    }
    if (!m_topology.Triangulate(GetView(), maxGap, m_stop))
    {
        throw NewMeshError("The triangulation was stopped.", "Unable to create the mesh topology.");
    }
}
