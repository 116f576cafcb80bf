#pragma once

#include "compat/Export.h"
#include "framework/scan_framework/scanappframework/IMatrixError.h"
#include "framework/scan_framework/scanappframework/MatrixContour.h"

#include <vector>

// The range grid as every caller processes it. Operations that fail throw an IMatrixError with a
// fixed message; those that return bool answer true when they return at all. The defaults below
// serve a grid without a texture frame.
template <class T> class ORVELLE_API IMatrix
{
public:
    virtual ~IMatrix() = default;

    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // A channel above 2 asks for the whole cell.
    virtual bool IsNull(int x, int y, int c) const = 0;
    virtual void SetNull(int x, int y, int c) = 0;
    virtual void SetAt(int x, int y, int c, const T& value) = 0;
    virtual T GetAt(int x, int y, int c) const = 0;
    // Cells whose first channel holds a value.
    virtual int CountNonNull() const = 0;
    // 0 outside the edge-count matrix.
    virtual int GetEdgeCount(int x, int y) const = 0;
    virtual bool SetROI(int x0, int x1, int y0, int y1) = 0;
    virtual void GetROI(int& x0, int& x1, int& y0, int& y1) const = 0;
    virtual bool SetROIToNonNull() = 0;
    virtual bool Resize(int width, int height, int border) = 0;
    virtual bool Crop(int x0, int x1, int y0, int y1) = 0;
    virtual bool CropToNonNull() = 0;

    virtual void Compact() {}
    virtual int GetFrameU() const { return 0; }
    virtual int GetFrameUEnd() const { return GetWidth(); }
    virtual int GetFrameV() const { return 0; }
    virtual int GetFrameVEnd() const { return GetHeight(); }
    virtual int GetFrameScale() const { return 1; }
    virtual int GetFrameStep() const { return GetFrameScale(); }
    virtual void CellToTexture(int x, int y, int& u, int& v) const
    {
        u = x;
        v = y;
    }
    // The cells that cover a texture pixel and their weights (−1 for a corner without weight); the
    // result is the number of weighted cells, 0 when the pixel is not covered.
    virtual int TextureToCells(float u, float v, int& x, int& y, const bool blocked[4],
                               float weights[4]) const
    {
        return 0;
    }

    virtual bool TextureToCell(float u, float v, int& x, int& y) const = 0;
    virtual bool TextureToNearestCell(float u, float v, int& x, int& y) const = 0;
    virtual void ComputeEdgeCount(bool keepGapDistances, bool inPlace, unsigned short channel) = 0;
    virtual bool TraceBoundaries(std::vector<CMatrixContour>& contours) const = 0;
    virtual void Cull(int lineMinimum, int diagonalMinimum) = 0;
    virtual void Convolve(int kernelWidth, int kernelHeight, double falloffX, double falloffY,
                          int passes) = 0;
    virtual void Decimate(unsigned short factor) = 0;
    // The number of cells the last pass changed.
    virtual int Despeckle(unsigned short minimumNullNeighbours, int passes) = 0;
    virtual void Interpolate(unsigned rowMaxGap, unsigned columnMaxGap, unsigned diagonalMaxGap,
                             double rowWeight, double columnWeight, double diagonalWeight) = 0;
    virtual int Patch(unsigned short minimumValidNeighbours, int passes) = 0;
    // The number of cells set empty.
    virtual int Delta(double threshold, int kernelWidth, int kernelHeight) = 0;
};

// What a grid of another element type or channel count has in place of the interface.
class CNoMatrixInterface
{
};

// The scan engine processes its three-channel double grids through IMatrix; the model store's grids
// are used directly.
template <class T, int N> struct CMatrixInterfaceOf
{
    using type = CNoMatrixInterface;
};
template <> struct CMatrixInterfaceOf<double, 3>
{
    using type = IMatrix<double>;
};
