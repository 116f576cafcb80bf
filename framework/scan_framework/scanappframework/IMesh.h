#pragma once

#include "compat/Export.h"
#include "framework/scan_framework/scanappframework/IMatrix.h"
#include "framework/ui_framework/RefCounted.h"
#include "shared/system/Error.h"

#include <cstdint>

// Raised by the mesh operations with a fixed message; the cause, when there is one, says why.
ORVELLE_DECLARE_ERROR(IMeshError, CError);

// A range grid that can be triangulated and written out, processed through IMatrix in between.
class ORVELLE_API IMesh : public virtual IRefCounted, public virtual IMatrix<double>
{
public:
    // Reads a grid text file into the mesh grid, whose ring is border cells wide.
    virtual void Load(const char* fileName, std::int32_t border) = 0;
    // OBJ with MTL, VRML or XYZ, chosen by the name's extension (".obj", ".wrl", ".xyz", in any
    // case). Returns the number of vertices (XYZ: points) written, 0 when stopped.
    virtual std::int32_t Write(const char* fileName) = 0;
    // The scan set file of the triangulated grid; the turntable pose is a turn of angle (radians)
    // about the y axis and the origin (tx, ty, tz). Null texts count as empty.
    virtual std::int32_t WriteScanSet(std::int32_t decimation, std::int32_t textureScale, std::int32_t width,
                                      std::int32_t height, double tx, double ty, double tz, double angle,
                                      const char* fileName, double calibrationDepth, const char* guid,
                                      const char* timestamp) = 0;
    // One channel as a tab-separated table, a row of the grid per line, empty cells left blank.
    virtual void DumpChannel(const char* fileName, std::int32_t channel) = 0;
    // Asks loading, triangulation and writing to stop; callable from any thread.
    virtual void Stop() = 0;
    // Empties the grid and its topology.
    virtual void Clear() = 0;
    // Moves the samples so that their extent is centred on the origin.
    virtual void Center() = 0;
    // Builds the triangles; edges longer than maxGap stay open (0: no limit).
    virtual void Triangulate(double maxGap) = 0;
};
