#pragma once

#include "framework/scan_framework/scanappframework/IMesh.h"
#include "framework/scan_framework/scanappframework/MeshMatrix.h"
#include "framework/ui_framework/RefCounted.h"

// The scan engine's mesh: a range grid loaded from a grid text file or filled by the scan,
// filtered through IMatrix, triangulated and written out. Used by one thread at a time, except
// Stop, which any thread may call.
class ORVELLE_API CMesh : public CRefCounted, public virtual IMesh, public CMeshMatrix
{
public:
    CMesh() = default;
    ~CMesh() override = default;

    void Load(const char* fileName, std::int32_t border) override;
    std::int32_t Write(const char* fileName) override;
    std::int32_t WriteScanSet(std::int32_t decimation, std::int32_t textureScale, std::int32_t width,
                              std::int32_t height, double tx, double ty, double tz, double angle,
                              const char* fileName, double calibrationDepth, const char* guid,
                              const char* timestamp) override;
    void DumpChannel(const char* fileName, std::int32_t channel) override;
    void Stop() override;
    void Clear() override;
    void Center() override;
    void Triangulate(double maxGap) override;
};
