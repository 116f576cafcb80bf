#include "framework/scan_framework/scanappframework/MeshData.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* kFile = "framework/scan_framework/scanappframework/MeshData";
} // namespace

CMeshData::CMeshData() : CRefIdentifiable(kId, kName)
{
}

std::int32_t CMeshData::GetWidth()
{
    return 0;
}

std::int32_t CMeshData::GetHeight()
{
    return 0;
}

bool CMeshData::WriteToFile(const char*)
{
    return false;
}

bool CMeshData::ReadFromFile(const char*)
{
    return false;
}

bool CMeshData::WriteToDisk(const char* fileName)
{
    try
    {
        if (!m_mesh)
        {
            return false;
        }
        m_mesh->Write(fileName);
        return true;
    }
    catch (...)
    {
        throw WrapCurrentError<IScanOpDataError>(kFile, __LINE__, "Tried to write mesh data to disk.");
    }
}

void CMeshData::SetFileName(const char* fileName)
{
    m_fileName = fileName ? fileName : "";
}

void CMeshData::GetFileName(char* buffer, std::int32_t size)
{
    if (!buffer || size <= 0)
    {
        return;
    }
    const std::size_t count = std::min(m_fileName.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, m_fileName.data(), count);
    buffer[count] = '\0';
}

void CMeshData::SetMesh(const CRefPtr<IMesh>& mesh)
{
    m_mesh = mesh;
}

CRefPtr<IMesh> CMeshData::GetMesh()
{
    return m_mesh;
}

void CMeshData::SetAttachment(const CRefPtr<IRefCounted>& attachment)
{
    m_attachment = attachment;
}

CRefPtr<IRefCounted> CMeshData::GetAttachment()
{
    return m_attachment;
}
