#include "framework/scan_framework/scanappframework/MeshOp.h"

#include "framework/scan_framework/common/IScanObserver.h"
#include "framework/scan_framework/scanappframework/Mesh.h"
#include "framework/scan_framework/scanappframework/MeshData.h"
#include "framework/ui_framework/IOpObserver.h"
#include "shared/platform/tests/FileTestSupport.h"
#include "shared/system/SettingsINI.h"
#include "shared/system/tests/TestRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// A scan observer that keeps the status lines it is shown.
class CStatusObserver : public CRefCounted, public IOpObserver, public IScanObserver
{
public:
    void OnOpComplete(IOp*, IData*) override {}
    void OnOpCancel(IOp*, IData*) override {}
    void OnOpNotify(IOp*, IData*) override {}
    void OnOpUndone(IOp*, IData*) override {}
    void OnOpRedone(IOp*, IData*) override {}
    void ShowStatus(const char* text) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.emplace_back(text);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

class MeshOpTest : public ::testing::Test
{
protected:
    MeshOpTest()
    {
        // A 5 x 4 plane at unit spacing.
        std::string grid = "5 4\n";
        for (int y = 0; y < 4; ++y)
        {
            for (int x = 0; x < 5; ++x)
            {
                grid += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x) + " " +
                        std::to_string(y) + " 0\n";
            }
        }
        WriteFileBytes(m_folder / "grid.txt", grid + "-1\n");
        m_op->SetSettings(m_settings.Get());
    }

    // Settings that read the test's grid file and write "out" files into the folder.
    CRefPtr<CSettingsINI> Settings(const std::string& outputFolder)
    {
        CRefPtr<CSettingsINI> settings(new CSettingsINI());
        settings->SetString("Mesh Input File", (m_folder / "grid.txt").c_str());
        settings->SetString("Mesh Output File", (outputFolder + "/out").c_str());
        return settings;
    }

    // The mesh data the op handed out, or null.
    CMeshData* Output() { return dynamic_cast<CMeshData*>(m_op->GetOutput()); }
    std::string OutputName()
    {
        char name[300] = {};
        Output()->GetFileName(name, sizeof name);
        return name;
    }

    CScopedTestRegistry m_registry;
    CScratchFolder m_folder;
    CRefPtr<CSettingsINI> m_settings = Settings(m_folder.Path());
    CRefPtr<CMeshOp> m_op{new CMeshOp()};
};

TEST_F(MeshOpTest, WritesTheFilesTheSettingsAskForAndNamesTheLastOne)
{
    struct SCase
    {
        const char* name;
        std::function<void(ISettings&)> settings;
        std::vector<std::string> files;
        const char* output;
    };
    const SCase cases[] = {
        {"defaults", [](ISettings&) {}, {"out.xml"}, "out.xml"},
        {"obj only",
         [](ISettings& s)
         {
             s.SetBool("WriteXMLFile", false);
             s.SetBool("WriteOBJFile", true);
         },
         {"out.mtl", "out.obj"},
         "out.obj"},
        {"all three",
         [](ISettings& s)
         {
             s.SetBool("WriteOBJFile", true);
             s.SetBool("WriteVRMLFile", true);
         },
         {"out.mtl", "out.obj", "out.wrl", "out.xml"},
         "out.xml"},
        {"none", [](ISettings& s) { s.SetBool("WriteXMLFile", false); }, {}, ""},
    };
    for (const SCase& test : cases)
    {
        CScratchFolder output;
        CRefPtr<CSettingsINI> settings = Settings(output.Path());
        test.settings(*settings);
        CRefPtr<CMeshOp> op(new CMeshOp());
        op->SetSettings(settings.Get());
        ASSERT_EQ(op->Run(false), S_OK) << test.name;
        auto* data = dynamic_cast<CMeshData*>(op->GetOutput());
        ASSERT_NE(data, nullptr) << test.name;
        char name[300] = {};
        data->GetFileName(name, sizeof name);
        EXPECT_EQ(std::string(name), *test.output ? output / test.output : "") << test.name;
        EXPECT_EQ(NamesIn(output.Path()), test.files) << test.name;
        ASSERT_TRUE(data->GetMesh()) << test.name;
        EXPECT_EQ(data->GetMesh().Get(), op->GetMesh().Get()) << test.name;
        auto* mesh = dynamic_cast<CMesh*>(data->GetMesh().Get());
        EXPECT_EQ(mesh->GetTopology().GetTriangles().size(), 24u) << test.name << ": no gap limit";
    }
}

TEST_F(MeshOpTest, ScalesTheGapLimitByTheDecimation)
{
    struct SCase
    {
        double maxGap;
        std::size_t triangles;
    };
    // Halved, the plane's samples lie 2 apart: a limit of 2 x 1.5 joins them, one of 1.5 would not.
    const SCase cases[] = {{1.5, 2}, {0.5, 0}};
    for (const SCase& test : cases)
    {
        CRefPtr<CMeshOp> op(new CMeshOp());
        m_settings->SetUInt("Decimate Mesh", 2);
        m_settings->SetDouble("Mesh Max Gap", test.maxGap);
        op->SetSettings(m_settings.Get());
        ASSERT_EQ(op->Run(false), S_OK);
        auto* mesh = dynamic_cast<CMesh*>(op->GetMesh().Get());
        EXPECT_EQ(mesh->GetWidth(), 2);
        EXPECT_EQ(mesh->GetTopology().GetTriangles().size(), test.triangles) << test.maxGap;
    }
}

TEST_F(MeshOpTest, WritesTheTurntablePoseAndTextureScaleOfTheSettings)
{
    struct SCase
    {
        const char* name;
        std::function<void(ISettings&)> settings;
        std::vector<std::string> fragments;
    };
    const SCase cases[] = {
        {"single pan",
         [](ISettings& s) { s.SetDouble("CalibrationDepth", 5); },
         {"<CalibrationDepth inches = \"5\"/>", "<Origin> 0 0 5 </Origin>", "<Xdir> 1 0 -0 </Xdir>",
          "width = \"1530\" height = \"2048\"", "\t\t\t4 3 0 4 3\r\n"}},
        {"multi pan",
         [](ISettings& s)
         {
             s.SetDouble("CalibrationDepth", 5);
             s.SetBool("MultiPan", true);
             s.SetFloat("Turntable_X_Pos", 1);
             s.SetFloat("Turntable_Y_Pos", 2);
             s.SetFloat("Turntable_Z_Pos", 3);
             s.SetFloat("CurrentTurntablePosition", 90);
             s.SetInt("ROI U Min", 30);
             s.SetInt("ROI V Max", 1000);
         },
         {"<Origin> 1 2 8 </Origin>", "<Xdir> 0 0 -1 </Xdir>", "width = \"1500\" height = \"1000\""}},
        {"texture scale 4",
         [](ISettings& s)
         {
             s.SetBool("Low Res Scan", true);
             s.SetBool("Use NI RED Channel", true);
         },
         {"\t\t\t4 3 0 16 12\r\n"}},
    };
    for (const SCase& test : cases)
    {
        CRefPtr<CSettingsINI> settings = Settings(m_folder.Path());
        test.settings(*settings);
        CRefPtr<CMeshOp> op(new CMeshOp());
        op->SetSettings(settings.Get());
        ASSERT_EQ(op->Run(false), S_OK) << test.name;
        const std::string xml = ReadFileBytes(m_folder / "out.xml");
        for (const std::string& fragment : test.fragments)
        {
            EXPECT_NE(xml.find(fragment), std::string::npos) << test.name << ": " << fragment;
        }
        EXPECT_NE(xml.find("<Guid> "), std::string::npos);
        EXPECT_NE(xml.find("<Timestamp event = \"Scan Complete\" time = \""), std::string::npos);
    }
}

TEST_F(MeshOpTest, TakesTheMeshOfItsInputAndPassesTheAttachmentOn)
{
    CRefPtr<CMesh> mesh(new CMesh());
    mesh->Load((m_folder / "grid.txt").c_str(), 0);
    CRefPtr<CMeshData> input(new CMeshData());
    input->SetMesh(CRefPtr<IMesh>::FromBorrowed(mesh.Get()));
    CRefPtr<IRefCounted> attachment(new CMeshData());
    input->SetAttachment(attachment);
    m_settings->SetString("Mesh Input File", "");
    m_op->SetInput(input.Get());
    ASSERT_EQ(m_op->Run(false), S_OK);
    EXPECT_EQ(Output()->GetMesh().Get(), static_cast<IMesh*>(mesh.Get()));
    EXPECT_EQ(Output()->GetAttachment().Get(), attachment.Get());
    EXPECT_EQ(OutputName(), m_folder / "out.xml");
}

TEST_F(MeshOpTest, InputDataWithoutAMeshMakesNothing)
{
    CRefPtr<CMeshData> input(new CMeshData());
    m_op->SetInput(input.Get());
    ASSERT_EQ(m_op->Run(false), S_OK);
    ASSERT_NE(Output(), nullptr);
    EXPECT_FALSE(Output()->GetMesh());
    EXPECT_EQ(OutputName(), "");
    EXPECT_EQ(NamesIn(m_folder.Path()), std::vector<std::string>{"grid.txt"});
}

TEST_F(MeshOpTest, ASecondRunProcessesTheSameMeshAgain)
{
    ASSERT_EQ(m_op->Run(false), S_OK);
    CRefPtr<IMesh> first = m_op->GetMesh();
    std::remove((m_folder / "grid.txt").c_str());
    ASSERT_EQ(m_op->Run(false), S_OK);
    EXPECT_EQ(m_op->GetMesh().Get(), first.Get());
}

TEST_F(MeshOpTest, WrapsEveryFailureOfTheRun)
{
    struct SCase
    {
        const char* name;
        std::function<void(CSettingsINI&, CMeshOp&)> setup;
        std::vector<std::string> messages;
    };
    const SCase cases[] = {
        {"no input file",
         [](CSettingsINI& s, CMeshOp&) { s.SetString("Mesh Input File", ""); },
         {"Error Creating Mesh.", "Unable to get the mesh input file from the settings."}},
        {"no output file setting",
         [](CSettingsINI&, CMeshOp& op)
         {
             CRefPtr<CSettingsINI> empty(new CSettingsINI());
             op.SetSettings(empty.Get());
         },
         {"Error Creating Mesh.", "Could not find value: Mesh Output File."}},
        {"missing grid file",
         [](CSettingsINI& s, CMeshOp&) { s.SetString("Mesh Input File", "/nowhere/grid.txt"); },
         {"Error Creating Mesh.", "Unable to open the XYZ file.",
          "/nowhere/grid.txt: No such file or directory"}},
        {"unwritable output",
         [](CSettingsINI& s, CMeshOp&) { s.SetString("Mesh Output File", "/nowhere/out"); },
         {"Error Creating Mesh.", "Unable to write the Varnholt file.",
          "/nowhere/out.xml: No such file or directory"}},
    };
    for (const SCase& test : cases)
    {
        CRefPtr<CSettingsINI> settings = Settings(m_folder.Path());
        CRefPtr<CMeshOp> op(new CMeshOp());
        op->SetSettings(settings.Get());
        test.setup(*settings, *op);
        EXPECT_EQ(ORVELLE_ERROR_CHAIN(op->RunImp()), test.messages) << test.name;
    }
}

TEST_F(MeshOpTest, ACancelStopsTheMeshAndTheRunFailsCleanly)
{
    ASSERT_EQ(m_op->Run(false), S_OK);
    CRefPtr<CStatusObserver> observer(new CStatusObserver());
    m_op->SetObserver(observer.Get());
    // The stop reaches the mesh the op keeps; the next triangulation notices it.
    EXPECT_EQ(m_op->Cancel(0), S_OK);
    EXPECT_EQ(ORVELLE_ERROR_CHAIN(m_op->RunImp()),
              (std::vector<std::string>{"Error Creating Mesh.", "Unable to create the mesh topology.",
                                        "The triangulation was stopped."}));
    const std::vector<std::string> lines = {"Stopping Scan", "Resetting Laser Array", "Decimating Point Data",
                                            "Meshing 3D Points"};
    EXPECT_EQ(observer->Lines(), lines);
    m_op->SetObserver(nullptr);
}

TEST_F(MeshOpTest, ShowsTheStepsToAScanObserver)
{
    CRefPtr<CStatusObserver> observer(new CStatusObserver());
    m_op->SetObserver(observer.Get());
    ASSERT_EQ(m_op->Run(false), S_OK);
    const std::vector<std::string> lines = {"Resetting Laser Array", "Decimating Point Data",
                                            "Meshing 3D Points", "Saving Data"};
    EXPECT_EQ(observer->Lines(), lines);
    m_op->SetObserver(nullptr);
}

TEST(MeshDataTest, CopiesAsMuchOfTheFileNameAsTheBufferHolds)
{
    CRefPtr<CMeshData> data(new CMeshData());
    data->SetFileName("scan.obj");
    struct SCase
    {
        std::int32_t size;
        const char* text;
    };
    for (const SCase& test : {SCase{4, "sca"}, SCase{1, ""}, SCase{100, "scan.obj"}})
    {
        char buffer[100];
        std::fill(std::begin(buffer), std::end(buffer), 'x');
        data->GetFileName(buffer, test.size);
        EXPECT_STREQ(buffer, test.text);
    }
    EXPECT_EQ(data->GetId(), 22233);
    EXPECT_STREQ(data->GetName(), "Mesh Data");
}

TEST(MeshDataTest, WritesItsMeshToDisk)
{
    CScratchFolder folder;
    CRefPtr<CMeshData> data(new CMeshData());
    EXPECT_FALSE(data->WriteToDisk((folder / "scan.obj").c_str())) << "no mesh";
    CRefPtr<CMesh> mesh(new CMesh());
    mesh->ResizeMesh(2, 2, 0);
    data->SetMesh(CRefPtr<IMesh>::FromBorrowed(mesh.Get()));
    EXPECT_TRUE(data->WriteToDisk((folder / "scan.xyz").c_str()));
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"scan.xyz"});
    EXPECT_EQ(ORVELLE_ERROR_CHAIN(data->WriteToDisk((folder / "scan.stl").c_str())),
              (std::vector<std::string>{"Tried to write mesh data to disk.", "Unknown output file type."}));
}
} // namespace
