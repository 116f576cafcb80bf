#include "framework/scan_framework/scanappframework/MeshFileWriter.h"

#include "framework/scan_framework/scanappframework/MeshTextOutput.h"
#include "shared/platform/NativePath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Both outputs of one writer replace their targets together or not at all.
bool CommitAll(CMeshTextOutput& first, CMeshTextOutput* second, std::string& failure)
{
    first.Flush();
    if (second)
    {
        second->Flush();
    }
    if (first.HasFailed() || (second && second->HasFailed()))
    {
        failure = first.HasFailed() ? first.GetFailure() : second->GetFailure();
        return false;
    }
    if (!first.Commit())
    {
        failure = first.GetFailure();
        return false;
    }
    if (second && !second->Commit())
    {
        failure = second->GetFailure();
        return false;
    }
    return true;
}

bool OpenAll(CMeshTextOutput& first, CMeshTextOutput* second, std::string& failure)
{
    if (!first.Open())
    {
        failure = first.GetFailure();
        return false;
    }
    if (second && !second->Open())
    {
        failure = second->GetFailure();
        first.Discard();
        return false;
    }
    return true;
}

// VRML markup starts each line with its line break, so the file has no final one.
void Markup(CMeshTextBuffer& out, const char* text)
{
    const char* line = text;
    for (const char* at = text; *at; ++at)
    {
        if (*at == '\n')
        {
            out.Text(std::string_view(line, static_cast<std::size_t>(at - line)));
            out.NewLine();
            line = at + 1;
        }
    }
    out.Text(line);
}

// A sample's x, y and z with the separator between them: fixed six decimals (OBJ) or the stream's
// six significant digits (the others).
void Point(CMeshTextBuffer& out, const double* sample, const char* separator, bool fixed)
{
    for (int c = 0; c < 3; ++c)
    {
        if (c > 0)
        {
            out.Text(separator);
        }
        if (fixed)
        {
            out.Fixed(sample[c]);
        }
        else
        {
            out.General(sample[c]);
        }
    }
}
} // namespace

CMeshFileWriter::CMeshFileWriter(const SMeshGridView& grid, const CMeshTopology& topology,
                                 std::atomic<bool>& stop)
    : m_grid(grid), m_topology(topology), m_stop(stop)
{
}

std::string CMeshFileWriter::BaseName(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
    {
        return path;
    }
    return path.substr(0, dot);
}

std::string CMeshFileWriter::FileName(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string CMeshFileWriter::EscapeXml(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

bool CMeshFileWriter::CheckTopology(std::string& failure) const
{
    if (m_topology.GetWidth() == m_grid.width && m_topology.GetHeight() == m_grid.height)
    {
        return true;
    }
    if (m_topology.GetVertices().empty() && m_topology.GetTriangles().empty())
    {
        return true;
    }
    failure = "The mesh grid changed size after it was triangulated.";
    return false;
}

bool CMeshFileWriter::Stopped()
{
    if (!m_stop.load(std::memory_order_relaxed))
    {
        return false;
    }
    m_stop.store(false);
    return true;
}

std::int32_t CMeshFileWriter::WriteObj(const std::string& fileName, std::string& failure)
{
    if (!CheckTopology(failure))
    {
        return -1;
    }
    const std::string base = BaseName(NativePath::Normalize(fileName.c_str()));
    const std::string name = FileName(base);
    CMeshTextOutput obj(base + ".obj");
    CMeshTextOutput mtl(base + ".mtl");
    if (!OpenAll(obj, &mtl, failure))
    {
        return -1;
    }
    const auto& vertices = m_topology.GetVertices();
    const auto& triangles = m_topology.GetTriangleVertices();
    const auto stopped = [this] { return Stopped(); };
    obj.Text("mtllib " + base + ".mtl");
    obj.NewLine();
    obj.Text("g " + name);
    obj.NewLine();
    obj.Text("usemtl " + name);
    obj.NewLine();
    obj.Text("#p\t1 0 0\t0 1 0\t0 0 1\t0 0 0");
    obj.NewLine();
    obj.Text("# vertex count = ");
    obj.Integer(static_cast<std::int64_t>(vertices.size()));
    obj.NewLine();
    const auto positions = [&](std::size_t first, std::size_t end, CMeshTextBuffer& out)
    {
        for (std::size_t i = first; i < end; ++i)
        {
            out.Text("v ");
            Point(out, m_grid.Cell(vertices[i].x, vertices[i].y), " ", true);
            out.NewLine();
        }
    };
    const double uScale = m_grid.width - 1;
    const double vScale = m_grid.height - 1;
    const auto textureCoordinates = [&](std::size_t first, std::size_t end, CMeshTextBuffer& out)
    {
        for (std::size_t i = first; i < end; ++i)
        {
            out.Text("vt ");
            out.Fixed(vertices[i].x / uScale);
            out.Text(" ");
            out.Fixed(vertices[i].y / vScale);
            out.NewLine();
        }
    };
    const auto faces = [&](std::size_t first, std::size_t end, CMeshTextBuffer& out)
    {
        for (std::size_t i = first; i < end; ++i)
        {
            char* at = out.Reserve(80);
            *at++ = 'f';
            for (const std::int32_t vertex : triangles[i])
            {
                *at++ = ' ';
                char* number = at;
                at = CMeshTextBuffer::Digits(at, static_cast<std::uint32_t>(vertex) + 1);
                const std::size_t length = static_cast<std::size_t>(at - number);
                *at++ = '/';
                std::memcpy(at, number, length);
                at += length;
            }
            *at++ = '\r';
            *at++ = '\n';
            out.Advance(at);
        }
    };
    if (!obj.Lines(vertices.size(), positions, stopped) ||
        !obj.Lines(vertices.size(), textureCoordinates, stopped))
    {
        return 0;
    }
    obj.Text("# triangle count = ");
    obj.Integer(static_cast<std::int64_t>(triangles.size()));
    obj.NewLine();
    if (!obj.Lines(triangles.size(), faces, stopped))
    {
        return 0;
    }
    mtl.Text("newmtl " + name);
    mtl.NewLine();
    mtl.Text("map_Kd " + name + ".jpg");
    mtl.NewLine();
    return CommitAll(obj, &mtl, failure) ? static_cast<std::int32_t>(vertices.size()) : -1;
}

std::int32_t CMeshFileWriter::WriteVrml(const std::string& fileName, std::string& failure)
{
    if (!CheckTopology(failure))
    {
        return -1;
    }
    const std::string base = BaseName(NativePath::Normalize(fileName.c_str()));
    const std::string name = FileName(base);
    CMeshTextOutput out(base + ".wrl");
    if (!OpenAll(out, nullptr, failure))
    {
        return -1;
    }
    const auto& vertices = m_topology.GetVertices();
    const auto& triangles = m_topology.GetTriangleVertices();
    const auto stopped = [this] { return Stopped(); };
    // Each list item but the first is preceded by a comma; the items start on lines of their own.
    const auto itemStart = [](std::size_t i, const char* indent, CMeshTextBuffer& buffer)
    {
        if (i > 0)
        {
            buffer.Text(",");
        }
        buffer.NewLine();
        buffer.Text(indent);
    };
    const auto positions = [&](std::size_t first, std::size_t end, CMeshTextBuffer& buffer)
    {
        for (std::size_t i = first; i < end; ++i)
        {
            itemStart(i, "\t\t\t", buffer);
            Point(buffer, m_grid.Cell(vertices[i].x, vertices[i].y), "\t", false);
        }
    };
    const float uScale = static_cast<float>(m_grid.width - 1);
    const float vScale = static_cast<float>(m_grid.height - 1);
    const auto textureCoordinates = [&](std::size_t first, std::size_t end, CMeshTextBuffer& buffer)
    {
        for (std::size_t i = first; i < end; ++i)
        {
            itemStart(i, "\t\t\t", buffer);
            buffer.General(static_cast<float>(vertices[i].x) / uScale);
            buffer.Text("\t");
            buffer.General(static_cast<float>(vertices[i].y) / vScale);
        }
    };
    const auto indices = [&](std::size_t first, std::size_t end, CMeshTextBuffer& buffer)
    {
        for (std::size_t i = first; i < end; ++i)
        {
            itemStart(i, "\t\t\t\t", buffer);
            for (const std::int32_t vertex : triangles[i])
            {
                buffer.Integer(vertex);
                buffer.Text(",\t");
            }
            buffer.Text("-1");
        }
    };
    Markup(
        out,
        "#VRML V1.0 ascii\n#Varnholt V1.0\nSeparator\n{\n\tMaterialBinding { value OVERALL }\n\tMaterial\n\t{"
        "\n\t\tambientColor  [ 0.752941 0.752941 0.752941 ]\n\t\tdiffuseColor  [ 0.722824 0.722824 0.722824 ]"
        "\n\t\temissiveColor [ 0.000000 0.000000 0.000000 ]\n\t\tspecularColor [ 0.451765 0.451765 0.451765 ]"
        "\n\t\tshininess     [ 0.020000 ]\n\t\ttransparency  [ 0.000000 ]\n\t}");
    Markup(out, "\n\tCoordinate3\n\t{\n\t\tpoint\n\t\t[");
    if (!out.Lines(vertices.size(), positions, stopped))
    {
        return 0;
    }
    Markup(out, "\n\t\t]\n\t}\n\tTextureCoordinate2\n\t{\n\t\tpoint\n\t\t[");
    if (!out.Lines(vertices.size(), textureCoordinates, stopped))
    {
        return 0;
    }
    Markup(out, "\n\t\t]\n\t}");
    Markup(out, ("\n\tSeparator\n\t{\n\t\tTexture2 { filename \"" + name +
                 ".jpg\" }\n\t\tDEF vx_scan IndexedFaceSet\n\t\t{\n\t\t\tcoordIndex\n\t\t\t[")
                    .c_str());
    if (!out.Lines(triangles.size(), indices, stopped))
    {
        return 0;
    }
    Markup(out, "\n\t\t\t]\n\t\t\ttextureCoordIndex\n\t\t\t[");
    if (!out.Lines(triangles.size(), indices, stopped))
    {
        return 0;
    }
    Markup(out, "\n\t\t\t]\n\t\t}\n\t}\n}");
    return CommitAll(out, nullptr, failure) ? static_cast<std::int32_t>(vertices.size()) : -1;
}

std::int32_t CMeshFileWriter::WriteXyz(const std::string& fileName, std::string& failure)
{
    CMeshTextOutput out(BaseName(NativePath::Normalize(fileName.c_str())) + ".xyz");
    if (!OpenAll(out, nullptr, failure))
    {
        return -1;
    }
    std::int32_t lines = 0;
    for (std::int32_t x = 0; x < m_grid.width; ++x)
    {
        if (Stopped())
        {
            return 0;
        }
        for (std::int32_t y = 0; y < m_grid.height; ++y)
        {
            const double* sample = m_grid.Cell(x, y);
            // A sample that is not a finite point is no point of the scan.
            if (m_grid.IsNullValue(sample[0]) || !std::isfinite(sample[0]) || !std::isfinite(sample[1]) ||
                !std::isfinite(sample[2]))
            {
                continue;
            }
            Point(out, sample, " ", false);
            out.NewLine();
            ++lines;
        }
    }
    return CommitAll(out, nullptr, failure) ? lines : -1;
}

std::int32_t CMeshFileWriter::WriteScanSet(const std::string& fileName, const SScanSetParameters& parameters,
                                           std::string& failure)
{
    if (!CheckTopology(failure))
    {
        return -1;
    }
    const std::string base = BaseName(NativePath::Normalize(fileName.c_str()));
    CMeshTextOutput out(base + ".xml");
    if (!OpenAll(out, nullptr, failure))
    {
        return -1;
    }
    const auto line = [&out](const std::string& text)
    {
        out.Text(text);
        out.NewLine();
    };
    const auto& vertices = m_topology.GetVertices();
    const auto& triangles = m_topology.GetTriangleVertices();
    const auto stopped = [this] { return Stopped(); };
    line("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
    line("<ScanSet count = \"1\">");
    line("\t<Scan id = \"0\">");
    if (!parameters.guid.empty())
    {
        line("\t\t<Guid> " + EscapeXml(parameters.guid) + " </Guid>");
    }
    if (!parameters.timestamp.empty())
    {
        line("\t\t<Timestamp event = \"Scan Complete\" time = \"" + EscapeXml(parameters.timestamp) +
             "\" zone = \"GMT\" />");
    }
    if (parameters.calibrationDepth > std::numeric_limits<double>::epsilon())
    {
        out.Text("\t\t<CalibrationDepth inches = \"");
        out.General(parameters.calibrationDepth);
        line("\"/>");
    }
    const std::string texture =
        parameters.textureName.empty() ? FileName(base) + ".jpg" : parameters.textureName;
    line("\t\t<Texture filename = \"" + EscapeXml(texture) + "\" width = \"" +
         std::to_string(parameters.width) + "\" height = \"" + std::to_string(parameters.height) + "\" />");
    const auto pose = [&](const char* element, const double(&rows)[4][4])
    {
        static const char* const kRows[4] = {"Xdir", "Ydir", "Zdir", "Origin"};
        line(std::string("\t\t<") + element + ">");
        for (int row = 0; row < 4; ++row)
        {
            out.Text(std::string("\t\t\t<") + kRows[row] + "> ");
            for (int column = 0; column < 3; ++column)
            {
                out.General(rows[row][column]);
                out.Text(" ");
            }
            line(std::string("</") + kRows[row] + ">");
        }
        line(std::string("\t\t</") + element + ">");
    };
    pose("TurntablePosition", parameters.turntablePosition);
    pose("Position", parameters.position);
    const std::int64_t decimation = std::max(parameters.decimation, 1);
    const auto samples = [&](std::size_t first, std::size_t end, CMeshTextBuffer& buffer)
    {
        for (std::size_t i = first; i < end; ++i)
        {
            const CMeshTopology::SCell& cell = vertices[i];
            buffer.Text("\t\t\t");
            Point(buffer, m_grid.Cell(cell.x, cell.y), " ", false);
            buffer.Text(" ");
            buffer.Integer(static_cast<std::uint32_t>(parameters.textureScale *
                                                      (cell.x * decimation + parameters.uOffset)));
            buffer.Text(" ");
            buffer.Integer(static_cast<std::uint32_t>(parameters.textureScale *
                                                      (cell.y * decimation + parameters.vOffset)));
            buffer.NewLine();
        }
    };
    const auto faces = [&](std::size_t first, std::size_t end, CMeshTextBuffer& buffer)
    {
        for (std::size_t i = first; i < end; ++i)
        {
            buffer.Text("\t\t\t");
            buffer.Integer(triangles[i][0]);
            buffer.Text(" ");
            buffer.Integer(triangles[i][1]);
            buffer.Text(" ");
            buffer.Integer(triangles[i][2]);
            buffer.NewLine();
        }
    };
    out.Text("\t\t<Vertices count = \"");
    out.Integer(static_cast<std::int64_t>(vertices.size()));
    line("\">");
    if (!out.Lines(vertices.size(), samples, stopped))
    {
        return 0;
    }
    line("\t\t</Vertices>");
    out.Text("\t\t<Triangles count = \"");
    out.Integer(static_cast<std::int64_t>(triangles.size()));
    line("\">");
    if (!out.Lines(triangles.size(), faces, stopped))
    {
        return 0;
    }
    line("\t\t</Triangles>");
    line("\t</Scan>");
    line("</ScanSet>");
    return CommitAll(out, nullptr, failure) ? static_cast<std::int32_t>(vertices.size()) : -1;
}
