#pragma once

#include "framework/scan_framework/scanappframework/IMesh.h"
#include "framework/scan_framework/scanappframework/IMeshData.h"
#include "framework/ui_framework/RefIdentifiable.h"

#include <string>

// The mesh operation's output. Not locked: it is handed on only after the run that made it.
class ORVELLE_API CMeshData : public CRefIdentifiable, public IMeshData
{
public:
    static constexpr std::int32_t kId = 22233;
    static constexpr const char* kName = "Mesh Data";

    CMeshData();
    ~CMeshData() override = default;

    // The scan-op data operations have nothing to say about a mesh: they answer 0.
    std::int32_t GetWidth() override;
    std::int32_t GetHeight() override;
    bool WriteToFile(const char* path) override;
    bool ReadFromFile(const char* path) override;

    bool WriteToDisk(const char* fileName) override;
    void SetFileName(const char* fileName) override;
    void GetFileName(char* buffer, std::int32_t size) override;
    void SetMesh(const CRefPtr<IMesh>& mesh) override;
    CRefPtr<IMesh> GetMesh() override;
    void SetAttachment(const CRefPtr<IRefCounted>& attachment) override;
    CRefPtr<IRefCounted> GetAttachment() override;

private:
    std::string m_fileName;
    CRefPtr<IMesh> m_mesh;
    CRefPtr<IRefCounted> m_attachment;
};
