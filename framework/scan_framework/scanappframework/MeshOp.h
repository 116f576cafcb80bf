#pragma once

#include "framework/scan_framework/scanappframework/IMesh.h"
#include "framework/ui_framework/Op.h"
#include "shared/system/Error.h"

#include <mutex>
#include <string>

ORVELLE_DECLARE_ERROR(CMeshOpError, CError);

// The scan engine's step from range grid to files: takes the grid from its input mesh data or from
// the grid text file the settings name, decimates it, triangulates it under the gap limit, writes
// the OBJ, VRML and scan set files the settings ask for and hands the mesh on as mesh data. Its mesh
// outlives the run: a second run processes the same mesh again.
class ORVELLE_API CMeshOp : public virtual COp
{
public:
    static constexpr std::int32_t kId = 22240;
    static constexpr const char* kName = "Mesh Operation";

    CMeshOp();
    ~CMeshOp() override = default;

    HRESULT RunImp() override;
    // Stops the mesh where it is (loading, triangulating, writing) and then the op; never throws.
    HRESULT Cancel(std::int32_t waitMs) override;

    CRefPtr<IMesh> GetMesh();

private:
    void Body();
    // The status line of a scan observer, when the observer is one.
    void ShowStatus(int status);
    std::string GetText(const char* key, bool required);
    void SetMesh(const CRefPtr<IMesh>& mesh);

    // Set on the op's thread, read by Cancel on another.
    std::mutex m_meshLock;
    CRefPtr<IMesh> m_mesh;
};
