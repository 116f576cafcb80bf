#include "framework/scan_framework/scanappframework/MeshFileWriter.h"

#include "framework/scan_framework/scanappframework/tests/MeshTestGrid.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The small grid of the committed golden files: eight samples, one null cell, a negative zero, a
// tiny and a large depth, triangulated without a gap limit.
class CGoldenMesh
{
public:
    CGoldenMesh() : m_grid(3, 3)
    {
        const double depths[3][3] = {{2, 2.25, 2.5}, {1.875, 1e-7, 12345.678}, {-0.5, 1.625, 0}};
        for (int y = 0; y < 3; ++y)
        {
            for (int x = 0; x < 3; ++x)
            {
                m_grid.Set(x, y, x * 0.5, y * 0.5 - 1, depths[y][x]);
            }
        }
        m_grid.Set(0, 2, -0.0, 0, -0.5);
        m_grid.SetNull(2, 2);
        m_view = m_grid.View();
        std::atomic<bool> stop{false};
        m_topology.Triangulate(m_view, 0.0, stop);
    }

    CMeshFileWriter Writer() { return CMeshFileWriter(m_view, m_topology, m_stop); }
    std::atomic<bool>& Stop() { return m_stop; }

    static SScanSetParameters ScanSet()
    {
        SScanSetParameters parameters;
        parameters.decimation = 2;
        parameters.textureScale = 2;
        parameters.width = 1530;
        parameters.height = 2048;
        const double turntable[4][4] = {{1, 0, -0.0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1.5, -2, 5, 1}};
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
            {
                parameters.turntablePosition[row][column] = turntable[row][column];
                parameters.position[row][column] = row == column ? 1.0 : 0.0;
            }
        }
        parameters.calibrationDepth = 5;
        parameters.guid = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
        parameters.timestamp = "12/18/2026 1:02:03 AM";
        return parameters;
    }

private:
    CMeshTestGrid m_grid;
    SMeshGridView m_view;
    CMeshTopology m_topology;
    std::atomic<bool> m_stop{false};
};

using WriteFunction = std::function<std::int32_t(CMeshFileWriter&, const std::string&, std::string&)>;

struct SFormat
{
    const char* name;
    WriteFunction write;
    // The files a write makes, the first being the one to compare; the count it returns.
    std::vector<std::string> files;
    std::int32_t count;
};

const SFormat kFormats[] = {
    {"Obj",
     [](CMeshFileWriter& w, const std::string& n, std::string& f) { return w.WriteObj(n, f); },
     {"grid.obj", "grid.mtl"},
     8},
    {"Vrml",
     [](CMeshFileWriter& w, const std::string& n, std::string& f) { return w.WriteVrml(n, f); },
     {"grid.wrl"},
     8},
    {"Xyz",
     [](CMeshFileWriter& w, const std::string& n, std::string& f) { return w.WriteXyz(n, f); },
     {"grid.xyz"},
     8},
    {"ScanSet",
     [](CMeshFileWriter& w, const std::string& n, std::string& f)
     { return w.WriteScanSet(n, CGoldenMesh::ScanSet(), f); },
     {"grid.xml"},
     8},
};

class MeshFileWriterTest : public ::testing::TestWithParam<SFormat>
{
protected:
    CScratchFolder m_folder;
    CGoldenMesh m_mesh;
};

TEST_P(MeshFileWriterTest, WritesTheGoldenFilesByteForByte)
{
    const SFormat& format = GetParam();
    CScopedCurrentFolder here(m_folder.Path());
    CMeshFileWriter writer = m_mesh.Writer();
    std::string failure;
    // The caller's extension, in any case, gives way to the writer's own.
    ASSERT_EQ(format.write(writer, "grid.OBJ", failure), format.count) << failure;
    for (const std::string& file : format.files)
    {
        EXPECT_EQ(ReadFileBytes(m_folder / file), ReadFileBytes(std::string(GOLDEN_DIR) + "/" + file))
            << file;
    }
    std::vector<std::string> expected = format.files;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(m_folder.Path()), expected);
}

TEST_P(MeshFileWriterTest, AFullDiskLeavesTheLastGoodFiles)
{
    const SFormat& format = GetParam();
    for (const std::string& file : format.files)
    {
        WriteFileBytes(m_folder / file, "last good " + file);
    }
    // A grid large enough that every file outgrows the limit.
    CMeshTestGrid grid(40, 40);
    grid.FillPlane();
    const SMeshGridView view = grid.View();
    CMeshTopology topology;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(topology.Triangulate(view, 0.0, stop));
    const int result =
        RunWithFileSizeLimit(4096,
                             [&]
                             {
                                 CMeshFileWriter writer(view, topology, stop);
                                 std::string failure;
                                 const std::int32_t written =
                                     format.write(writer, m_folder / "grid", failure);
                                 return written == -1 && failure.find("grid") != std::string::npos ? 0 : 1;
                             });
    EXPECT_EQ(result, 0);
    for (const std::string& file : format.files)
    {
        EXPECT_EQ(ReadFileBytes(m_folder / file), "last good " + file);
    }
    EXPECT_EQ(NamesIn(m_folder.Path()).size(), format.files.size()) << "no temporary file is left behind";
}

TEST_P(MeshFileWriterTest, AStoppedWriteLeavesTheLastGoodFilesAndClearsTheFlag)
{
    const SFormat& format = GetParam();
    for (const std::string& file : format.files)
    {
        WriteFileBytes(m_folder / file, "last good " + file);
    }
    CMeshFileWriter writer = m_mesh.Writer();
    m_mesh.Stop() = true;
    std::string failure;
    EXPECT_EQ(format.write(writer, m_folder / "grid", failure), 0);
    EXPECT_FALSE(m_mesh.Stop().load());
    for (const std::string& file : format.files)
    {
        EXPECT_EQ(ReadFileBytes(m_folder / file), "last good " + file);
    }
    EXPECT_EQ(NamesIn(m_folder.Path()).size(), format.files.size());
}

TEST_P(MeshFileWriterTest, AMissingFolderIsAClearFailure)
{
    const SFormat& format = GetParam();
    CMeshFileWriter writer = m_mesh.Writer();
    std::string failure;
    EXPECT_EQ(format.write(writer, m_folder / "missing/grid", failure), -1);
    EXPECT_NE(failure.find("missing/grid"), std::string::npos) << failure;
    EXPECT_NE(failure.find("No such file or directory"), std::string::npos) << failure;
}

INSTANTIATE_TEST_SUITE_P(Formats, MeshFileWriterTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<SFormat>& info)
                         { return std::string(info.param.name); });

TEST(MeshFileWriterNamesTest, SplitsPathsAtEitherSeparator)
{
    struct SCase
    {
        const char* path;
        const char* base;
        const char* name;
    };
    const SCase cases[] = {
        {"C:\\out\\scan.obj", "C:\\out\\scan", "scan.obj"},
        {"/data/scan.v2.xml", "/data/scan.v2", "scan.v2.xml"},
        {"/data.d/scan", "/data.d/scan", "scan"},
        {"scan", "scan", "scan"},
        {"", "", ""},
    };
    for (const SCase& test : cases)
    {
        EXPECT_EQ(CMeshFileWriter::BaseName(test.path), test.base) << test.path;
        EXPECT_EQ(CMeshFileWriter::FileName(test.path), test.name) << test.path;
    }
}

TEST(MeshFileWriterTest, WritesMaterialNamesFromWindowsPathsAsPaths)
{
    CScratchFolder folder;
    CScopedCurrentFolder here(folder.Path());
    ::mkdir("out", 0777);
    CGoldenMesh mesh;
    CMeshFileWriter writer = mesh.Writer();
    std::string failure;
    ASSERT_EQ(writer.WriteObj("out\\scan.obj", failure), 8) << failure;
    const std::string obj = ReadFileBytes(folder / "out/scan.obj");
    EXPECT_EQ(obj.substr(0, obj.find("usemtl")), "mtllib out/scan.mtl\r\ng scan\r\n");
    EXPECT_EQ(ReadFileBytes(folder / "out/scan.mtl"), "newmtl scan\r\nmap_Kd scan.jpg\r\n");
}

TEST(MeshFileWriterTest, RefusesATopologyOfAnotherGridSize)
{
    CMeshTestGrid small(2, 2);
    small.FillPlane();
    CMeshTopology topology;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(topology.Triangulate(small.View(), 0.0, stop));
    CMeshTestGrid cropped(1, 1);
    const SMeshGridView view = cropped.View();
    CMeshFileWriter writer(view, topology, stop);
    CScratchFolder folder;
    std::string failure;
    EXPECT_EQ(writer.WriteObj(folder / "grid", failure), -1);
    EXPECT_EQ(failure, "The mesh grid changed size after it was triangulated.");
    EXPECT_TRUE(NamesIn(folder.Path()).empty());
}

TEST(MeshFileWriterTest, EscapesEveryMarkupCharacterOfTheScanSetTexts)
{
    EXPECT_EQ(CMeshFileWriter::EscapeXml("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
}

TEST(MeshFileWriterTest, LeavesOutEmptyScanSetTextsAndAZeroDepth)
{
    CScratchFolder folder;
    CGoldenMesh mesh;
    CMeshFileWriter writer = mesh.Writer();
    SScanSetParameters parameters = CGoldenMesh::ScanSet();
    parameters.guid.clear();
    parameters.timestamp.clear();
    parameters.calibrationDepth = 0.0;
    parameters.decimation = 0;
    parameters.textureScale = 1;
    std::string failure;
    ASSERT_EQ(writer.WriteScanSet(folder / "grid", parameters, failure), 8);
    const std::string xml = ReadFileBytes(folder / "grid.xml");
    for (const char* left : {"<Guid>", "<Timestamp", "<CalibrationDepth"})
    {
        EXPECT_EQ(xml.find(left), std::string::npos) << left;
    }
    EXPECT_NE(xml.find("\t\t\t1 -0.5 12345.7 2 1\r\n"), std::string::npos) << "decimation 0 counts as 1";
}
} // namespace
