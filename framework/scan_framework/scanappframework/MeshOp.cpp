#include "framework/scan_framework/scanappframework/MeshOp.h"

#include "framework/scan_framework/common/IScanObserver.h"
#include "framework/scan_framework/scanappframework/IMeshData.h"
#include "framework/scan_framework/scanappframework/Mesh.h"
#include "framework/scan_framework/scanappframework/MeshData.h"
#include "shared/platform/IPlatformDateTime.h"
#include "shared/platform/IPlatformFactory.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/ISettings.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/Text.h"
#include "shared/system/ValidatePointer.h"

#include <cmath>

namespace
{
constexpr const char* kFile = "MeshOp";
// Room for a path of the Windows suite's length and its terminator.
constexpr std::size_t kPathRoom = 260;
constexpr std::int32_t kUsEnglish = 1033;
constexpr std::int32_t kDateAndTime = 1;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// The texts a scan observer shows for the mesh operation's steps.
enum EStatus
{
    eMeshing = 8,
    eStopping = 10,
    eStarting = 15,
    eSaving = 16,
    eDecimating = 19,
};

const char* StatusText(int status)
{
    switch (status)
    {
    case eMeshing:
        return "Meshing 3D Points";
    case eStopping:
        return "Stopping Scan";
    case eStarting:
        return "Resetting Laser Array";
    case eSaving:
        return "Saving Data";
    case eDecimating:
        return "Decimating Point Data";
    default:
        return "";
    }
}
} // namespace

CMeshOp::CMeshOp() : CRefIdentifiable(kId, kName)
{
}

CRefPtr<IMesh> CMeshOp::GetMesh()
{
    std::lock_guard<std::mutex> guard(m_meshLock);
    return m_mesh;
}

void CMeshOp::SetMesh(const CRefPtr<IMesh>& mesh)
{
    std::lock_guard<std::mutex> guard(m_meshLock);
    m_mesh = mesh;
}

void CMeshOp::ShowStatus(int status)
{
    if (auto* observer = dynamic_cast<IScanObserver*>(GetObserver()))
    {
        observer->ShowStatus(StatusText(status));
    }
}

std::string CMeshOp::GetText(const char* key, bool required)
{
    char buffer[kPathRoom] = {};
    GetSettings()->GetString(key, buffer, sizeof buffer, required);
    return buffer;
}

HRESULT CMeshOp::Cancel(std::int32_t waitMs)
{
    try
    {
        SetRunning(false);
        ShowStatus(eStopping);
        if (CRefPtr<IMesh> mesh = GetMesh())
        {
            mesh->Stop();
        }
        return COp::Cancel(waitMs);
    }
    catch (...)
    {
        CError::HandleAndDelete(WrapCurrentError<CError>(kFile, __LINE__, "Unable to stop a Mesh operation.",
                                                         EComText::WholeMessage, EUnknownText::Short),
                                eSeveritySilent, "Processing");
        return E_FAIL;
    }
}

HRESULT CMeshOp::RunImp()
{
    try
    {
        Body();
        return S_OK;
    }
    catch (...)
    {
        throw WrapCurrentError<CMeshOpError>(kFile, __LINE__, "Error Creating Mesh.");
    }
}

void CMeshOp::Body()
{
    SetRunning(true);
    if (CRefPtr<IDebugOutput> output = SystemGetDebugOutput())
    {
        output->RecordComment("VXScan.CMeshOp", "Creating Mesh.");
    }
    ShowStatus(eStarting);
    ISettings* settings = GetSettings();
    ThrowIfNull(settings);
    const double maxGap = settings->GetDouble("Mesh Max Gap", false, 0.0);
    const std::uint32_t factor = settings->GetUInt("Decimate Mesh", false, 0);
    const std::string outputName = GetText("Mesh Output File", true);
    std::string written;

    const CRefPtr<IMeshData> input = CRefPtr<IMeshData>::FromBorrowed(dynamic_cast<IMeshData*>(GetInput()));
    CRefPtr<IMesh> mesh;
    if (!input || input->GetMesh())
    {
        if (input)
        {
            SetMesh(input->GetMesh());
        }
        mesh = GetMesh();
        if (!mesh)
        {
            const std::string inputName = input ? std::string() : GetText("Mesh Input File", true);
            if (inputName.empty())
            {
                throw new CMeshOpError(nullptr, "Unable to get the mesh input file from the settings.");
            }
            mesh = new CMesh();
            SetMesh(mesh);
            mesh->Load(inputName.c_str(), static_cast<std::int32_t>(factor));
            if (!IsRunning())
            {
                mesh->Clear();
                SetOutput(nullptr);
                return;
            }
        }
        mesh->SetROI(0, -1, 0, -1);
        ShowStatus(eDecimating);
        if (factor > 1)
        {
            mesh->Decimate(static_cast<unsigned short>(factor));
        }
        ShowStatus(eMeshing);
        mesh->Triangulate(static_cast<double>(factor) * maxGap);
        if (!IsRunning())
        {
            mesh->Clear();
            SetOutput(nullptr);
            return;
        }
        ShowStatus(eSaving);
        if (settings->GetBool("WriteOBJFile", false, false))
        {
            written = outputName + ".obj";
            mesh->Write(written.c_str());
        }
        if (settings->GetBool("WriteVRMLFile", false, false))
        {
            written = outputName + ".wrl";
            mesh->Write(written.c_str());
        }
        if (settings->GetBool("WriteXMLFile", false, true))
        {
            const std::int32_t uMin = settings->GetInt("ROI U Min", false, 0);
            const std::int32_t uMax = settings->GetInt("ROI U Max", false, 1530);
            const std::int32_t vMin = settings->GetInt("ROI V Min", false, 0);
            const std::int32_t vMax = settings->GetInt("ROI V Max", false, 2048);
            const std::int32_t textureScale = (settings->GetBool("Low Res Scan", false, false) ? 2 : 1) *
                                              (settings->GetBool("Use NI RED Channel", false, false) ? 2 : 1);
            const double depth = settings->GetDouble("CalibrationDepth", false, 0.0);
            double tx = 0.0;
            double ty = 0.0;
            double tz = depth;
            double angle = 0.0;
            if (settings->GetBool("MultiPan", false, false))
            {
                tx = settings->GetFloat("Turntable_X_Pos", false, 0.0f);
                ty = settings->GetFloat("Turntable_Y_Pos", false, 0.0f);
                tz = settings->GetFloat("Turntable_Z_Pos", false, 0.0f) + depth;
                angle = settings->GetFloat("CurrentTurntablePosition", false, 0.0f) * kRadiansPerDegree;
            }
            written = outputName + ".xml";
            CRefPtr<IPlatformFactory> factory = SystemGetPlatformFactory();
            ThrowIfNull(factory.Get());
            CText guid;
            factory->CreateGuid(guid);
            CRefPtr<IPlatformDateTime> now(factory->CreateDateTime());
            ThrowIfNull(now.Get());
            now->SetToNow();
            CText timestamp;
            now->ToText(timestamp, kDateAndTime, kUsEnglish);
            mesh->WriteScanSet(static_cast<std::int32_t>(factor), textureScale, uMax - uMin, vMax - vMin, tx,
                               ty, tz, angle, written.c_str(), depth, guid.GetText(), timestamp.GetText());
        }
    }
    SetRunning(false);
    CRefPtr<CMeshData> output(new CMeshData());
    output->SetFileName(written.c_str());
    output->SetMesh(mesh);
    if (input)
    {
        output->SetAttachment(input->GetAttachment());
    }
    SetOutput(output.Get());
}
