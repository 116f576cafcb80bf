// The files the writers make, opened by readers that share no code with them: assimp for OBJ,
// the Castle Game Engine's converter for OBJ and VRML 1.0, and xmllint for the scan set file. Each
// case is skipped with a message when its reader is not installed (scripts/setup.sh installs all).

#include "framework/scan_framework/scanappframework/MeshFileWriter.h"

#include "framework/scan_framework/scanappframework/tests/MeshTestGrid.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
bool HasTool(const std::string& tool)
{
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The standard output of a shell command, and its exit status.
std::string RunCommand(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
    {
        status = -1;
        return output;
    }
    std::array<char, 4096> buffer;
    std::size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    {
        output.append(buffer.data(), read);
    }
    status = ::pclose(pipe);
    return output;
}

// The lines of a converted file that hold one list item: the given number of numbers separated by
// blanks (commas after all but the last, for face indices, when commaSeparated), ending with ','.
std::size_t CountItems(const std::string& text, std::size_t numbers, bool commaSeparated)
{
    std::istringstream lines(text);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.empty() || line.back() != ',')
        {
            continue;
        }
        line.pop_back();
        std::istringstream fields(line);
        std::size_t found = 0;
        bool numeric = true;
        for (std::string field; fields >> field;)
        {
            if (commaSeparated && !field.empty() && field.back() == ',')
            {
                field.pop_back();
            }
            char* end = nullptr;
            std::strtod(field.c_str(), &end);
            numeric = numeric && !field.empty() && *end == '\0';
            ++found;
        }
        count += numeric && found == numbers ? 1 : 0;
    }
    return count;
}

// A 9 x 7 plane with a hole and a depth step that the gap limit keeps open, and texts that need
// escaping in the scan set file.
class MeshReaderInteropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_grid.FillPlane();
        m_grid.SetNull(4, 3);
        m_grid.SetNull(5, 3);
        for (int y = 0; y < 7; ++y)
        {
            m_grid.Set(8, y, 8.0, y, 5.0);
        }
        m_view = m_grid.View();
        std::atomic<bool> stop{false};
        ASSERT_TRUE(m_topology.Triangulate(m_view, 1.5, stop));
        m_vertices = m_topology.GetVertices().size();
        m_triangles = m_topology.GetTriangles().size();
        ASSERT_GT(m_triangles, 0u);
    }

    std::string Write(const char* extension)
    {
        CMeshFileWriter writer(m_view, m_topology, m_stop);
        std::string failure;
        const std::string name = m_folder / "scan";
        std::int32_t written = -1;
        if (std::string(extension) == ".obj")
        {
            written = writer.WriteObj(name, failure);
        }
        else if (std::string(extension) == ".wrl")
        {
            written = writer.WriteVrml(name, failure);
        }
        else
        {
            SScanSetParameters parameters;
            parameters.guid = "<g&'\">";
            parameters.timestamp = "1/2/2026 3:04:05 PM & \"soon\"";
            written = writer.WriteScanSet(name, parameters, failure);
        }
        EXPECT_EQ(written, static_cast<std::int32_t>(m_vertices)) << failure;
        return name + extension;
    }

    CScratchFolder m_folder;
    CMeshTestGrid m_grid{9, 7};
    SMeshGridView m_view;
    CMeshTopology m_topology;
    std::atomic<bool> m_stop{false};
    std::size_t m_vertices = 0;
    std::size_t m_triangles = 0;
};

TEST_F(MeshReaderInteropTest, AssimpReadsTheObjWithItsCounts)
{
    if (!HasTool("assimp"))
    {
        GTEST_SKIP() << "assimp is missing (Debian package assimp-utils)";
    }
    const std::string file = Write(".obj");
    int status = 0;
    const std::string info = RunCommand("assimp info '" + file + "' -jiv 2>&1", status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_NE(info.find("Vertices:           " + std::to_string(m_vertices) + "\n"), std::string::npos)
        << info;
    EXPECT_NE(info.find("Faces:              " + std::to_string(m_triangles) + "\n"), std::string::npos)
        << info;
}

TEST_F(MeshReaderInteropTest, TheCastleConverterReadsTheObjAndTheVrmlWithTheirCounts)
{
    if (!HasTool("tovrmlx3d"))
    {
        GTEST_SKIP() << "tovrmlx3d is missing (Debian package view3dscene)";
    }
    for (const char* extension : {".obj", ".wrl"})
    {
        const std::string file = Write(extension);
        int status = 0;
        const std::string converted = RunCommand("tovrmlx3d '" + file + "' 2>&1", status);
        ASSERT_EQ(status, 0) << converted;
        EXPECT_EQ(converted.find("Warning"), std::string::npos) << converted;
        EXPECT_EQ(CountItems(converted, 3, false), m_vertices) << extension;
        // Once for the coordinates, once for the texture coordinates.
        EXPECT_EQ(CountItems(converted, 4, true), 2 * m_triangles) << extension;
    }
}

TEST_F(MeshReaderInteropTest, XmllintReadsTheScanSetAndItsEscapedTexts)
{
    if (!HasTool("xmllint"))
    {
        GTEST_SKIP() << "xmllint is missing (Debian package libxml2-utils)";
    }
    const std::string file = Write(".xml");
    struct SQuery
    {
        const char* path;
        std::string expected;
    };
    const SQuery queries[] = {
        {"string(//Guid)", " <g&'\"> "},
        {"string(//Timestamp/@time)", "1/2/2026 3:04:05 PM & \"soon\""},
        {"string(//Vertices/@count)", std::to_string(m_vertices)},
        {"string(//Triangles/@count)", std::to_string(m_triangles)},
        {"string(//Texture/@filename)", "scan.jpg"},
    };
    for (const SQuery& query : queries)
    {
        int status = 0;
        const std::string value =
            RunCommand("xmllint --xpath '" + std::string(query.path) + "' '" + file + "' 2>&1", status);
        EXPECT_EQ(status, 0) << value;
        EXPECT_EQ(value, query.expected + "\n") << query.path;
    }
}
} // namespace
