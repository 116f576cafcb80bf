#include "framework/scan_framework/scanappframework/Mesh.h"

#include "framework/ui_framework/RefPtr.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A mesh whose grid holds the samples (x, y, z) given per cell, row by row; NaN marks a null cell.
CRefPtr<CMesh> MeshOf(int width, int height, const std::vector<std::array<double, 3>>& samples)
{
    CRefPtr<CMesh> mesh(new CMesh());
    mesh->ResizeMesh(width, height, 0);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto& sample = samples[static_cast<std::size_t>(y * width + x)];
            if (!std::isnan(sample[0]))
            {
                for (int c = 0; c < 3; ++c)
                {
                    mesh->SetAt(x, y, c, sample[c]);
                }
            }
        }
    }
    return mesh;
}

// A plane of width x height samples at unit spacing.
CRefPtr<CMesh> Plane(int width, int height)
{
    std::vector<std::array<double, 3>> samples;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            samples.push_back({double(x), double(y), 0.0});
        }
    }
    return MeshOf(width, height, samples);
}

class MeshTest : public ::testing::Test
{
protected:
    std::string Load(CMesh& mesh, const std::string& content, int border = 0)
    {
        const std::string file = m_folder / "grid.txt";
        WriteFileBytes(file, content);
        mesh.Load(file.c_str(), border);
        return file;
    }

    CScratchFolder m_folder;
};

TEST_F(MeshTest, LoadsTheGridTextFile)
{
    struct SCase
    {
        const char* name;
        const char* content;
        int width;
        int height;
        int samples;
        // The sample expected in cell (0, 0), when there is one.
        double x;
        double y;
        double z;
    };
    const SCase cases[] = {
        {"one sample", "3 2\n0 0 1 2 3\n-1\n", 3, 2, 1, 1, 2, 3},
        {"line ends of the Windows suite", "3 2\r\n0 0 1 2 3\r\n-1\r\n", 3, 2, 1, 1, 2, 3},
        {"cell outside the grid", "3 2 7 0 1 2 3 0 0 4 5 6", 3, 2, 1, 4, 5, 6},
        {"later record wins", "3 2 0 0 1 2 3 0 0 4 5 6", 3, 2, 1, 4, 5, 6},
        {"halves round toward zero", "2.5 1.5 0.5 0.5 1 1 1", 2, 1, 1, 1, 1, 1},
        {"negative size", "-3 -2", 0, 0, 0, 0, 0, 0},
        {"row -1", "3 2 0 -1 1 2 3", 3, 2, 0, 0, 0, 0},
        {"truncated record", "3 2 0 0 1 2 3 1 1 5", 3, 2, 1, 1, 2, 3},
        {"text ends the records", "3 2 0 0 +1 2 3 x 1 1 1 1 1", 3, 2, 1, 1, 2, 3},
        {"column -1 ends the records", "3 2 0 0 1 2 3 -1 1 1 1 1 1 1 7 8 9", 3, 2, 1, 1, 2, 3},
    };
    for (const SCase& test : cases)
    {
        CRefPtr<CMesh> mesh(new CMesh());
        Load(*mesh, test.content);
        ASSERT_EQ(mesh->GetWidth(), test.width) << test.name;
        ASSERT_EQ(mesh->GetHeight(), test.height) << test.name;
        EXPECT_EQ(mesh->CountNonNull(), test.samples) << test.name;
        if (test.samples > 0)
        {
            EXPECT_EQ(mesh->GetAt(0, 0, 0), test.x) << test.name;
            EXPECT_EQ(mesh->GetAt(0, 0, 1), test.y) << test.name;
            EXPECT_EQ(mesh->GetAt(0, 0, 2), test.z) << test.name;
        }
    }
}

TEST_F(MeshTest, LoadsIntoAGridWithAnEmptyRingAndAfterAStopKeepsWhatItRead)
{
    CRefPtr<CMesh> mesh(new CMesh());
    Load(*mesh, "2 2 0 0 1 2 3 1 1 4 5 6", 2);
    EXPECT_EQ(mesh->GetBorder(), 2);
    EXPECT_TRUE(mesh->IsNull(-2, -2, 3));
    EXPECT_TRUE(mesh->IsNull(1, 0, 3));
    mesh->Stop();
    Load(*mesh, "2 2 0 0 1 2 3 1 1 4 5 6");
    EXPECT_EQ(mesh->CountNonNull(), 0) << "stopped before the first record";
    mesh->Triangulate(0.0);
    EXPECT_TRUE(mesh->GetTopology().GetTriangles().empty()) << "the stop flag was cleared";
}

TEST_F(MeshTest, RefusesGridTextFilesItCannotUse)
{
    struct SCase
    {
        const char* name;
        const char* content;
        const char* message;
        const char* cause;
        int border;
    };
    const SCase cases[] = {
        {"missing", nullptr, "Unable to open the XYZ file.", "No such file or directory", 0},
        {"size not a number", "nan 3", "Unable to read the XYZ file.", "grid size is not a finite number", 0},
        {"infinite depth", "3 2 0 0 1 2 inf", "Unable to read the XYZ file.",
         "sample 1 holds a value that is not a finite number", 0},
        {"huge grid", "100000 100000 0 0 1 2 3", "Unable to read the XYZ file.", "cells a grid may hold", 0},
        {"one zero dimension", "5 0 0 0 1 2 3", "Unable to read the XYZ file.", "cannot be made", 0},
        {"ring too wide", "3 2 0 0 1 2 3", "Unable to read the XYZ file.",
         "with a border of 5000 cannot be made", 5000},
    };
    for (const SCase& test : cases)
    {
        CRefPtr<CMesh> mesh = Plane(2, 2);
        const std::string file = m_folder / "bad.txt";
        std::remove(file.c_str());
        if (test.content)
        {
            WriteFileBytes(file, test.content);
        }
        const std::vector<std::string> messages = ORVELLE_ERROR_CHAIN(mesh->Load(file.c_str(), test.border));
        ASSERT_EQ(messages.size(), 2u) << test.name;
        EXPECT_EQ(messages[0], test.message) << test.name;
        EXPECT_NE(messages[1].find(test.cause), std::string::npos) << test.name << ": " << messages[1];
        EXPECT_EQ(mesh->GetWidth(), 2) << test.name << ": the mesh stays as it was";
        EXPECT_EQ(mesh->CountNonNull(), 4) << test.name;
    }
}

// A hostile grid size promises gigabytes; with the address space capped the load must still end in
// its clear error.
TEST_F(MeshTest, AHostileGridSizeAllocatesNothing)
{
    const std::string file = m_folder / "hostile.txt";
    WriteFileBytes(file, "2000000000 2000000000 0 0 1 2 3");
    const int result = RunWithAddressSpaceCap(256u << 20,
                                              [&]
                                              {
                                                  CRefPtr<CMesh> mesh(new CMesh());
                                                  const auto messages =
                                                      ORVELLE_ERROR_CHAIN(mesh->Load(file.c_str(), 0));
                                                  return messages.size() == 2 ? 0 : 1;
                                              });
    if (result == kNoAddressSpaceFigure)
    {
        GTEST_SKIP() << "no /proc/self/status";
    }
    EXPECT_EQ(result, 0);
}

TEST_F(MeshTest, ReportsEveryFailedStepWithItsMessageAndReason)
{
    struct SCase
    {
        const char* name;
        std::function<void(CMesh&, const std::string&)> step;
        std::vector<std::string> messages;
    };
    const SCase cases[] = {
        {"one row",
         [](CMesh& mesh, const std::string&)
         {
             mesh.Crop(0, 1, 0, 0);
             mesh.Triangulate(0.0);
         },
         {"Unable to create the mesh topology.",
          "A grid of 2 x 1 cells is too small to triangulate: it needs 2 x 2 at least."}},
        {"empty",
         [](CMesh& mesh, const std::string&)
         {
             mesh.Clear();
             mesh.Triangulate(0.0);
         },
         {"Unable to create the mesh topology.",
          "A grid of 0 x 0 cells is too small to triangulate: it needs 2 x 2 at least."}},
        {"gap limit not a number",
         [](CMesh& mesh, const std::string&) { mesh.Triangulate(std::numeric_limits<double>::quiet_NaN()); },
         {"Unable to create the mesh topology.", "The gap limit is not a number."}},
        {"stopped",
         [](CMesh& mesh, const std::string&)
         {
             mesh.Stop();
             mesh.Triangulate(0.0);
         },
         {"Unable to create the mesh topology.", "The triangulation was stopped."}},
        {"unknown type",
         [](CMesh& mesh, const std::string& folder) { mesh.Write((folder + "/scan.stl").c_str()); },
         {"Unknown output file type."}},
        {"short name",
         [](CMesh& mesh, const std::string&) { mesh.Write("ab"); },
         {"Unknown output file type."}},
        {"no name",
         [](CMesh& mesh, const std::string&) { mesh.Write(nullptr); },
         {"Unknown output file type."}},
        {"obj",
         [](CMesh& mesh, const std::string& folder) { mesh.Write((folder + "/no/scan.obj").c_str()); },
         {"Unable to write the OBJ and MTL files.", "/no/scan.obj: No such file or directory"}},
        {"vrml",
         [](CMesh& mesh, const std::string& folder) { mesh.Write((folder + "/no/scan.wrl").c_str()); },
         {"Unable to write the VRML file.", "/no/scan.wrl: No such file or directory"}},
        {"xyz",
         [](CMesh& mesh, const std::string& folder) { mesh.Write((folder + "/no/scan.xyz").c_str()); },
         {"Unable to write the XYZ file.", "/no/scan.xyz: No such file or directory"}},
        {"scan set",
         [](CMesh& mesh, const std::string& folder) {
             mesh.WriteScanSet(1, 1, 0, 0, 0, 0, 0, 0, (folder + "/no/scan.xml").c_str(), 0, nullptr,
                               nullptr);
         },
         {"Unable to write the Varnholt file.", "/no/scan.xml: No such file or directory"}},
        {"cropped after triangulating",
         [](CMesh& mesh, const std::string& folder)
         {
             mesh.Crop(0, 1, 0, 1);
             mesh.Write((folder + "/scan.obj").c_str());
         },
         {"Unable to write the OBJ and MTL files.", "The mesh grid changed size after it was triangulated."}},
    };
    for (const SCase& test : cases)
    {
        CRefPtr<CMesh> mesh = Plane(3, 3);
        mesh->Triangulate(0.0);
        const std::string folder = m_folder.Path();
        std::vector<std::string> messages = ORVELLE_ERROR_CHAIN(test.step(*mesh, folder));
        if (messages.size() == 2 && messages[1].rfind(folder, 0) == 0)
        {
            messages[1].erase(0, folder.size());
        }
        EXPECT_EQ(messages, test.messages) << test.name;
        const std::vector<std::string> noneLeft;
        EXPECT_EQ(NamesIn(m_folder.Path()), noneLeft) << test.name;
    }
}

TEST_F(MeshTest, ChoosesTheWriterByTheExtensionInAnyCase)
{
    struct SCase
    {
        const char* name;
        std::vector<std::string> files;
        std::int32_t written;
    };
    const SCase cases[] = {
        {"scan.OBJ", {"scan.mtl", "scan.obj"}, 4},
        {"scan.Wrl", {"scan.wrl"}, 4},
        {"scan.xyz", {"scan.xyz"}, 4},
    };
    for (const SCase& test : cases)
    {
        CScratchFolder folder;
        CRefPtr<CMesh> mesh = Plane(3, 2);
        mesh->Triangulate(0.0);
        mesh->SetNull(2, 1, 0);
        mesh->SetNull(2, 0, 0);
        mesh->Triangulate(0.0);
        EXPECT_EQ(mesh->Write((folder / test.name).c_str()), test.written) << test.name;
        EXPECT_EQ(NamesIn(folder.Path()), test.files) << test.name;
    }
}

TEST_F(MeshTest, WritesTheTurntablePoseAndTheTextureCoordinatesOfTheScanSet)
{
    // Samples only in cells (10, 3) and its neighbours, so the one quad there is the mesh.
    CRefPtr<CMesh> mesh(new CMesh());
    mesh->ResizeMesh(12, 5, 0);
    for (int y = 3; y < 5; ++y)
    {
        for (int x = 10; x < 12; ++x)
        {
            for (int c = 0; c < 3; ++c)
            {
                mesh->SetAt(x, y, c, c == 0 ? x : c == 1 ? y : 0.0);
            }
        }
    }
    mesh->Triangulate(0.0);
    struct SCase
    {
        const char* name;
        std::int32_t decimation;
        std::int32_t textureScale;
        double angle;
        std::vector<std::string> fragments;
    };
    const SCase cases[] = {
        {"unturned",
         2,
         2,
         0.0,
         {"<Xdir> 1 0 -0 </Xdir>", "<Zdir> 0 0 1 </Zdir>", "<Origin> 1.5 2.5 7 </Origin>",
          "<Position>\r\n\t\t\t<Xdir> 1 0 0 </Xdir>\r\n\t\t\t<Ydir> 0 1 0 </Ydir>\r\n\t\t\t<Zdir> 0 0 1 "
          "</Zdir>\r\n\t\t\t<Origin> 0 0 0 </Origin>",
          "\t\t\t10 3 0 40 12\r\n"}},
        {"quarter turn",
         0,
         1,
         M_PI / 2,
         {"<Xdir> 0 0 -1 </Xdir>", "<Zdir> 1 0 0 </Zdir>", "\t\t\t10 3 0 10 3\r\n"}},
    };
    for (const SCase& test : cases)
    {
        const std::string file = m_folder / "scan.xml";
        ASSERT_EQ(mesh->WriteScanSet(test.decimation, test.textureScale, 100, 200, 1.5, 2.5, 7.0, test.angle,
                                     file.c_str(), 0.0, nullptr, ""),
                  4);
        const std::string xml = ReadFileBytes(file);
        for (const std::string& fragment : test.fragments)
        {
            EXPECT_NE(xml.find(fragment), std::string::npos) << test.name << ": " << fragment;
        }
        EXPECT_NE(xml.find("<Texture filename = \"scan.jpg\" width = \"100\" height = \"200\" />"),
                  std::string::npos);
    }
}

TEST_F(MeshTest, CentresTheSamplesOnTheMidpointOfTheirExtent)
{
    struct SCase
    {
        const char* name;
        double low;
        double high;
    };
    const SCase cases[] = {{"small", 10, 20}, {"beyond a million", 2e6, 2e6 + 10}, {"negative", -30, -10}};
    for (const SCase& test : cases)
    {
        // A sample that is not finite takes no part in the extent.
        CRefPtr<CMesh> mesh = MeshOf(4, 1,
                                     {{test.low, 1, 2},
                                      {std::nan(""), 0, 0},
                                      {test.high, 3, 4},
                                      {test.low, std::numeric_limits<double>::infinity(), 100}});
        mesh->Center();
        const double half = (test.high - test.low) / 2;
        EXPECT_DOUBLE_EQ(mesh->GetAt(0, 0, 0), -half) << test.name;
        EXPECT_DOUBLE_EQ(mesh->GetAt(2, 0, 0), half) << test.name;
        EXPECT_TRUE(mesh->IsNull(1, 0, 0)) << test.name << ": empty cells stay empty";
    }
}

TEST_F(MeshTest, DumpsOneChannelAsATable)
{
    CRefPtr<CMesh> mesh = MeshOf(2, 2, {{0, 0, 1.5}, {std::nan(""), 0, 0}, {0, 1, -2}, {1, 1, 1e-7}});
    const std::string file = m_folder / "z.txt";
    mesh->DumpChannel(file.c_str(), 2);
    EXPECT_EQ(ReadFileBytes(file), "1.5\t\t\r\n-2\t1e-07\t\r\n");
    mesh->DumpChannel((m_folder / "no/z.txt").c_str(), 2);
    mesh->DumpChannel((m_folder / "c.txt").c_str(), 3);
    EXPECT_EQ(NamesIn(m_folder.Path()), std::vector<std::string>{"z.txt"});
}

TEST_F(MeshTest, ClearEmptiesTheGridAndItsTopology)
{
    CRefPtr<CMesh> mesh = Plane(3, 3);
    mesh->Triangulate(0.0);
    mesh->Clear();
    EXPECT_EQ(mesh->GetWidth(), 0);
    EXPECT_TRUE(mesh->GetTopology().GetTriangles().empty());
    EXPECT_EQ(mesh->GetTopology().GetWidth(), 0);
    CScratchFolder folder;
    EXPECT_EQ(mesh->Write((folder / "empty.obj").c_str()), 0);
}
} // namespace
