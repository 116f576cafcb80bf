#pragma once

#include "compat/Export.h"
#include "framework/scan_framework/common/IScanOpData.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

class IMesh;

// What the mesh operation hands on: the mesh, the file it was last written to, and an attachment
// that travels unchanged from the operation's input to its output.
class ORVELLE_API IMeshData : public virtual IScanOpData
{
public:
    // False without a mesh; else the mesh's Write (the file type by the name's extension).
    virtual bool WriteToDisk(const char* fileName) = 0;
    virtual void SetFileName(const char* fileName) = 0;
    // Copies at most size - 1 bytes and a terminating zero.
    virtual void GetFileName(char* buffer, std::int32_t size) = 0;
    virtual void SetMesh(const CRefPtr<IMesh>& mesh) = 0;
    virtual CRefPtr<IMesh> GetMesh() = 0;
    virtual void SetAttachment(const CRefPtr<IRefCounted>& attachment) = 0;
    virtual CRefPtr<IRefCounted> GetAttachment() = 0;
};
