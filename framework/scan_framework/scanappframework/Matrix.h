#pragma once

#include "framework/scan_framework/scanappframework/ArchipelagoCommand.h"
#include "framework/scan_framework/scanappframework/ConvolveCommand.h"
#include "framework/scan_framework/scanappframework/Decimate1Command.h"
#include "framework/scan_framework/scanappframework/DecimateCommand.h"
#include "framework/scan_framework/scanappframework/DeltaCommand.h"
#include "framework/scan_framework/scanappframework/DespeckleCommand.h"
#include "framework/scan_framework/scanappframework/EdgeCountCommand.h"
#include "framework/scan_framework/scanappframework/IMatrix.h"
#include "framework/scan_framework/scanappframework/IMatrixError.h"
#include "framework/scan_framework/scanappframework/InterpolateCommand.h"
#include "framework/scan_framework/scanappframework/Kernel.h"
#include "framework/scan_framework/scanappframework/meta/dpl/command_policy.h"
#include "framework/scan_framework/scanappframework/meta/dpl/command_visitor_type.h"
#include "framework/scan_framework/scanappframework/meta/dpl/visitee_base.h"
#include "framework/scan_framework/scanappframework/meta/dpl/visitor_type.h"
#include "framework/scan_framework/scanappframework/meta/dsl/matrix.h"

#include <climits>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

// The processing grid: a grid with a texture frame (which texture pixels it covers), a cached
// edge-count matrix and the filter commands. The scan engine's three-channel double grid is an
// IMatrix; the model store's grids of other types share everything but the interface and the
// frame in their byte stream.
//
// Operations that fail report it by a false result on the model store's grids; the scan engine's
// grid throws an IMatrixError with the operation's message instead. The filters throw on both.
template <class T, int N, int K = 0>
class CMatrix : public meta::dsl::matrix<T, N>,
                public meta::dpl::visitee_base,
                public virtual CMatrixInterfaceOf<T, N>::type
{
    using base = meta::dsl::matrix<T, N>;

public:
    static constexpr bool kIsInterface =
        std::is_same_v<typename CMatrixInterfaceOf<T, N>::type, IMatrix<double>>;

    explicit CMatrix(int width = 0, int height = 0, int border = 0, bool usesNull = false, T nullValue = T{})
        : base(width, height, border, usesNull, nullValue)
    {
        ResetFrame();
    }
    CMatrix(const CMatrix& other) : base(other) { CopyExtras(other); }
    CMatrix& operator=(const CMatrix& other)
    {
        if (&other != this)
        {
            this->AssignGrid(other);
            CopyExtras(other);
        }
        return *this;
    }
    ~CMatrix() = default;

    // The byte stream; the scan engine's grid puts its texture frame in front.
    void Read(std::istream& stream);
    void Write(std::ostream& stream) const;

    // Keeps the edge-count matrix when nothing changes between empty and filled (model store).
    void Set(int x, int y, int c, T value);
    void Clear();
    bool Resize(int width, int height, int border);
    bool Crop(int x0, int x1, int y0, int y1);
    bool CropToNonNull();

    // Runs a visitor made for exactly this grid type; false for any other.
    bool Accept(meta::dpl::visitor_base& visitor);

    int GetWidth() const { return this->m_width; }
    int GetHeight() const { return this->m_height; }
    using base::CountNonNull;
    using base::IsNull;
    bool IsNull(int x, int y, int c) const { return base::IsNull(x, y, c); }
    void SetNull(int x, int y, int c) { SetAt(x, y, c, this->m_nullValue); }
    void SetAt(int x, int y, int c, const T& value);
    T GetAt(int x, int y, int c) const { return this->Cell(x, y, c); }
    int CountNonNull() const { return base::CountNonNull(0); }
    int GetEdgeCount(int x, int y) const;
    bool SetROI(int x0, int x1, int y0, int y1);
    void GetROI(int& x0, int& x1, int& y0, int& y1) const { base::GetROI(x0, x1, y0, y1); }
    // The bounds of the data inside the current region become the region.
    bool SetROIToNonNull();

    void Compact();
    int GetFrameU() const { return m_frameU; }
    int GetFrameUEnd() const { return m_frameUEnd; }
    int GetFrameV() const { return m_frameV; }
    int GetFrameVEnd() const { return m_frameVEnd; }
    int GetFrameScale() const { return m_frameScale; }
    int GetFrameStep() const { return m_frameScale; }
    void SetFrame(int u, int uEnd, int v, int vEnd, int scale)
    {
        m_frameU = u;
        m_frameUEnd = uEnd;
        m_frameV = v;
        m_frameVEnd = vEnd;
        m_frameScale = scale;
    }
    void CellToTexture(int x, int y, int& u, int& v) const
    {
        u = x * m_frameScale + m_frameU;
        v = y * m_frameScale + m_frameV;
    }
    int TextureToCells(float u, float v, int& x, int& y, const bool blocked[4], float weights[4]) const;
    bool TextureToCell(float u, float v, int& x, int& y) const;
    bool TextureToNearestCell(float u, float v, int& x, int& y) const;
    bool TraceBoundaries(std::vector<CMatrixContour>& contours) const;

    // The filters (see the commands they run).
    void ComputeEdgeCount(bool keepGapDistances = true, bool inPlace = true, unsigned short channel = 0);
    void Cull(int lineMinimum, int diagonalMinimum);
    void Convolve(int kernelWidth, int kernelHeight, double falloffX, double falloffY, int passes);
    void Decimate(unsigned short factor);
    void Decimate1(unsigned short factor);
    int Despeckle(unsigned short minimumNullNeighbours, int passes);
    void Interpolate(unsigned rowMaxGap, unsigned columnMaxGap, unsigned diagonalMaxGap,
                     double rowWeight = 0.25, double columnWeight = 0.25, double diagonalWeight = 0.25);
    int Patch(unsigned short minimumValidNeighbours, int passes);
    int Delta(double threshold, int kernelWidth, int kernelHeight);

    // The cached distances to the data boundary; empty until computed, emptied by every change.
    const meta::dsl::matrix<int, 1>& GetEdgeCounts() const { return m_edgeCounts; }
    void ClearEdgeCounts() { m_edgeCounts.Clear(); }

    bool IsTrackingNullChanges() const { return m_trackNullChanges; }
    void SetTrackNullChanges(bool track) { m_trackNullChanges = track; }

protected:
    template <class Command>
    using Visitor = meta::dpl::command_visitor_type<meta::dpl::command_policy<Command>>;

    // One pass of a grid command: the grid is its source, its result replaces the grid, and the
    // region of interest stays. A failing pass leaves the grid as it was and throws the message.
    template <class Command> void RunPass(Visitor<Command>& visitor, const char* message)
    {
        int x0 = 0;
        int x1 = -1;
        int y0 = 0;
        int y1 = -1;
        base::GetROI(x0, x1, y0, y1);
        if (!Accept(visitor) || !this->AssignGrid(visitor.GetResult()))
        {
            throw new IMatrixError(nullptr, message);
        }
        if (!base::SetROI(x0, x1, y0, y1))
        {
            base::SetROI(0, -1, 0, -1);
        }
    }
    template <class Command> void SetWindowFromROI(Visitor<Command>& visitor) const
    {
        visitor.SetWindow(this->m_roiX0, this->m_roiX1, this->m_roiY0, this->m_roiY1);
    }
    template <class Command> void RunDecimation(unsigned short factor);
    // Despeckle (variant 0) and Patch (variant 1).
    int RunDespeckle(int variant, unsigned short threshold, int passes, const char* message);

    void ResetFrame() { SetFrame(0, this->m_width, 0, this->m_height, 1); }
    void CopyExtras(const CMatrix& other)
    {
        SetFrame(other.m_frameU, other.m_frameUEnd, other.m_frameV, other.m_frameVEnd, other.m_frameScale);
        m_edgeCounts = other.m_edgeCounts;
        m_trackNullChanges = other.m_trackNullChanges;
    }
    // The scan engine's grid turns a failed step into its error; the model store's answers false.
    static bool Check(bool done, const char* message)
    {
        if constexpr (kIsInterface)
        {
            if (!done)
            {
                throw new IMatrixError(nullptr, message);
            }
        }
        return done;
    }

    std::int32_t m_frameU = 0;
    std::int32_t m_frameUEnd = 0;
    std::int32_t m_frameV = 0;
    std::int32_t m_frameVEnd = 0;
    std::int32_t m_frameScale = 1;
    meta::dsl::matrix<int, 1> m_edgeCounts{0, 0, 0, false, INT_MAX};
    bool m_trackNullChanges = true;
};

template <class T, int N, int K> void CMatrix<T, N, K>::Read(std::istream& stream)
{
    if constexpr (kIsInterface)
    {
        CMatrixStreamReader reader(stream);
        const std::int32_t u = reader.ReadInt32("frame");
        const std::int32_t v = reader.ReadInt32("frame");
        const std::int32_t scale = reader.ReadInt32("frame");
        base read;
        read.Read(stream);
        const std::int64_t uEnd = std::int64_t{scale} * read.GetWidth() + u;
        const std::int64_t vEnd = std::int64_t{scale} * read.GetHeight() + v;
        if (scale == 0 || uEnd < INT32_MIN || uEnd > INT32_MAX || vEnd < INT32_MIN || vEnd > INT32_MAX)
        {
            CMatrixStreamReader::Refuse(
                "The matrix stream's texture frame (%d, %d, scale %d) does not fit its "
                "%d x %d grid.",
                u, v, scale, read.GetWidth(), read.GetHeight());
        }
        this->TakeGrid(read);
        SetFrame(u, static_cast<int>(uEnd), v, static_cast<int>(vEnd), scale);
    }
    else
    {
        this->ReadGrid(stream);
        ResetFrame();
    }
    m_edgeCounts.Clear();
}

template <class T, int N, int K> void CMatrix<T, N, K>::Write(std::ostream& stream) const
{
    if constexpr (kIsInterface)
    {
        CMatrixStreamWriter writer(stream);
        writer.WriteInt32(m_frameU);
        writer.WriteInt32(m_frameV);
        writer.WriteInt32(m_frameScale);
    }
    this->WriteGrid(stream);
}

template <class T, int N, int K> void CMatrix<T, N, K>::Set(int x, int y, int c, T value)
{
    T& cell = this->Cell(x, y, c);
    if constexpr (!kIsInterface)
    {
        if (m_trackNullChanges && (cell == this->m_nullValue) != (value == this->m_nullValue))
        {
            m_edgeCounts.Clear();
        }
    }
    cell = value;
}

template <class T, int N, int K> void CMatrix<T, N, K>::SetAt(int x, int y, int c, const T& value)
{
    if constexpr (kIsInterface)
    {
        m_edgeCounts.Clear();
    }
    Set(x, y, c, value);
}

template <class T, int N, int K> void CMatrix<T, N, K>::Clear()
{
    if constexpr (kIsInterface)
    {
        ResetFrame();
    }
    m_edgeCounts.Clear();
    this->ResizeGrid(0, 0, 0);
    if constexpr (!kIsInterface)
    {
        ResetFrame();
    }
}

template <class T, int N, int K> bool CMatrix<T, N, K>::Resize(int width, int height, int border)
{
    m_edgeCounts.Clear();
    const bool resized = this->ResizeGrid(width, height, border);
    ResetFrame();
    return Check(resized, "Could not resize the matrix.");
}

template <class T, int N, int K> bool CMatrix<T, N, K>::Crop(int x0, int x1, int y0, int y1)
{
    m_edgeCounts.Clear();
    const bool cropped = this->CropGrid(x0, x1, y0, y1);
    ResetFrame();
    return Check(cropped, "Could not crop the matrix.");
}

template <class T, int N, int K> bool CMatrix<T, N, K>::CropToNonNull()
{
    m_edgeCounts.Clear();
    const bool cropped = this->CropGridToNonNull();
    ResetFrame();
    return Check(cropped, "Could not crop the matrix to the non-empty boundary.");
}

template <class T, int N, int K> bool CMatrix<T, N, K>::Accept(meta::dpl::visitor_base& visitor)
{
    auto* own = dynamic_cast<meta::dpl::visitor_type<CMatrix>*>(&visitor);
    return own != nullptr && own->Visit(*this);
}

template <class T, int N, int K> int CMatrix<T, N, K>::GetEdgeCount(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_edgeCounts.GetWidth() || y >= m_edgeCounts.GetHeight())
    {
        return 0;
    }
    return m_edgeCounts.Cell(x, y, 0);
}

template <class T, int N, int K> bool CMatrix<T, N, K>::SetROI(int x0, int x1, int y0, int y1)
{
    return Check(base::SetROI(x0, x1, y0, y1), "Could not set the matrix ROI.");
}

template <class T, int N, int K> bool CMatrix<T, N, K>::SetROIToNonNull()
{
    int x0 = this->m_roiX0;
    int x1 = this->m_roiX1;
    int y0 = this->m_roiY0;
    int y1 = this->m_roiY1;
    const bool found =
        !this->IsEmpty() && this->FindNonNullBounds(x0, x1, y0, y1, N) && base::SetROI(x0, x1, y0, y1);
    return Check(found, "Could not set the matrix ROI to the non-empty boundary.");
}

template <class T, int N, int K>
void CMatrix<T, N, K>::ComputeEdgeCount(bool keepGapDistances, bool inPlace, unsigned short channel)
{
    m_edgeCounts.Clear();
    Visitor<CEdgeCountCommand<CMatrix>> visitor;
    visitor.SetKeepGapDistances(keepGapDistances);
    visitor.SetChannel(channel);
    bool counted = false;
    if (inPlace)
    {
        counted = Accept(visitor);
    }
    else
    {
        // Negative values count as empty.
        CMatrix masked(*this);
        for (int y = 0; y < this->m_height; ++y)
        {
            for (int x = 0; x < this->m_width; ++x)
            {
                for (int c = 0; c < N; ++c)
                {
                    T& cell = masked.Cell(x, y, c);
                    if ((c == channel || channel >= N) && cell < T{})
                    {
                        cell = this->m_nullValue;
                    }
                }
            }
        }
        counted = masked.Accept(visitor);
    }
    if (!counted)
    {
        throw new IMatrixError(nullptr, "Error calculating edge count matrix.");
    }
    m_edgeCounts = visitor.GetResult();

    // Spurs: a boundary cell with at most one other positive cell around it is no part of an outline.
    const int width = m_edgeCounts.GetWidth();
    const int height = m_edgeCounts.GetHeight();
    for (bool changed = true; changed;)
    {
        changed = false;
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                if (m_edgeCounts.Cell(x, y, 0) != 1)
                {
                    continue;
                }
                int positive = 0;
                for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny)
                {
                    for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx)
                    {
                        positive += m_edgeCounts.Cell(nx, ny, 0) > 0 ? 1 : 0;
                    }
                }
                if (positive <= 2)
                {
                    m_edgeCounts.Cell(x, y, 0) = -1;
                    changed = true;
                }
            }
        }
    }
}

template <class T, int N, int K> void CMatrix<T, N, K>::Cull(int lineMinimum, int diagonalMinimum)
{
    if (lineMinimum == 0 && diagonalMinimum == 0)
    {
        return;
    }
    m_edgeCounts.Clear();
    Visitor<CArchipelagoCommand<CMatrix>> visitor;
    visitor.SetMinimums(lineMinimum, diagonalMinimum);
    RunPass<CArchipelagoCommand<CMatrix>>(visitor, "Error culling the matrix.");
}

template <class T, int N, int K>
void CMatrix<T, N, K>::Convolve(int kernelWidth, int kernelHeight, double falloffX, double falloffY,
                                int passes)
{
    if (passes <= 0 || kernelWidth <= 0 || kernelHeight <= 0)
    {
        return;
    }
    m_edgeCounts.Clear();
    CKernel<double> kernel(kernelWidth, kernelHeight, 0.0);
    if (!kernel.SetWeights(falloffX, falloffY))
    {
        throw new IMatrixError(nullptr, "Could not create convolution kernel.");
    }
    ComputeEdgeCount(false, true, 0);
    const meta::dsl::matrix<int, 1> edges = m_edgeCounts;
    const base unsmoothed(*this);
    for (int pass = 0; pass < passes; ++pass)
    {
        Visitor<CConvolveCommand<CMatrix>> visitor;
        SetWindowFromROI(visitor);
        visitor.SetKernel(&kernel);
        RunPass<CConvolveCommand<CMatrix>>(visitor, "Error convolving the matrix.");
    }

    // Near the boundary the kernel sees fewer samples: boundary cells go, and cells closer to it than
    // the kernel's reach blend back towards their own values.
    const int radius = kernel.GetRadius();
    if (radius > 0)
    {
        for (int y = 0; y < this->m_height; ++y)
        {
            for (int x = 0; x < this->m_width; ++x)
            {
                const int count = edges.Cell(x, y, 0);
                for (int c = 0; c < N; ++c)
                {
                    T& cell = this->Cell(x, y, c);
                    if (count <= 1)
                    {
                        cell = this->m_nullValue;
                    }
                    else if (count < radius)
                    {
                        const long double f = static_cast<long double>(count - 1) / (radius - 1);
                        cell =
                            MatrixCommandSupport::SumToCell<T>(f * cell + (1 - f) * unsmoothed.Cell(x, y, c));
                    }
                }
            }
        }
    }
    m_edgeCounts.Clear();
}

template <class T, int N, int K>
template <class Command>
void CMatrix<T, N, K>::RunDecimation(unsigned short factor)
{
    m_edgeCounts.Clear();
    Visitor<Command> visitor;
    SetWindowFromROI(visitor);
    visitor.SetFactor(factor);
    if (!Accept(visitor) || !this->AssignGrid(visitor.GetResult()))
    {
        throw new IMatrixError(nullptr, "Error decimating the matrix.");
    }
    base::SetROI(0, -1, 0, -1);
}

template <class T, int N, int K> void CMatrix<T, N, K>::Decimate(unsigned short factor)
{
    if (factor >= 2)
    {
        RunDecimation<CDecimateCommand<CMatrix>>(factor);
    }
}

template <class T, int N, int K> void CMatrix<T, N, K>::Decimate1(unsigned short factor)
{
    if (factor >= 2)
    {
        RunDecimation<CDecimate1Command<CMatrix>>(factor);
    }
}

template <class T, int N, int K>
int CMatrix<T, N, K>::RunDespeckle(int variant, unsigned short threshold, int passes, const char* message)
{
    if (threshold == 0 || passes <= 0)
    {
        return 0;
    }
    m_edgeCounts.Clear();
    const CKernel<double> kernel(3, 3, 0.0);
    int changed = 0;
    for (int pass = 0; pass < passes; ++pass)
    {
        Visitor<CDespeckleCommand<CMatrix>> visitor;
        SetWindowFromROI(visitor);
        visitor.SetKernel(&kernel);
        visitor.SetVariant(variant);
        visitor.SetThreshold(threshold);
        RunPass<CDespeckleCommand<CMatrix>>(visitor, message);
        changed = visitor.GetChangedCount();
    }
    return changed;
}

template <class T, int N, int K>
int CMatrix<T, N, K>::Despeckle(unsigned short minimumNullNeighbours, int passes)
{
    return RunDespeckle(0, minimumNullNeighbours, passes, "Error despeckling the matrix.");
}

template <class T, int N, int K>
int CMatrix<T, N, K>::Patch(unsigned short minimumValidNeighbours, int passes)
{
    return RunDespeckle(1, minimumValidNeighbours, passes, "Error patching the matrix.");
}

template <class T, int N, int K>
void CMatrix<T, N, K>::Interpolate(unsigned rowMaxGap, unsigned columnMaxGap, unsigned diagonalMaxGap,
                                   double rowWeight, double columnWeight, double diagonalWeight)
{
    if (rowMaxGap == 0 && columnMaxGap == 0 && diagonalMaxGap == 0)
    {
        return;
    }
    m_edgeCounts.Clear();
    Visitor<CInterpolateCommand<CMatrix>> visitor;
    visitor.SetGaps(rowMaxGap, columnMaxGap, diagonalMaxGap);
    visitor.SetWeights(rowWeight, columnWeight, diagonalWeight);
    RunPass<CInterpolateCommand<CMatrix>>(visitor, "Error interpolating the matrix.");
}

template <class T, int N, int K>
int CMatrix<T, N, K>::Delta(double threshold, int kernelWidth, int kernelHeight)
{
    const double epsilon = std::is_floating_point_v<T>
                               ? static_cast<double>(std::numeric_limits<T>::epsilon())
                               : std::numeric_limits<double>::epsilon();
    if (kernelWidth <= 0 || !(threshold >= epsilon))
    {
        return 0;
    }
    m_edgeCounts.Clear();
    const CKernel<double> kernel(kernelWidth, kernelHeight > 0 ? kernelHeight : kernelWidth, 0.0);
    Visitor<CDeltaCommand<CMatrix>> visitor;
    SetWindowFromROI(visitor);
    visitor.SetKernel(&kernel);
    if (!Accept(visitor))
    {
        throw new IMatrixError(nullptr, "Error calculating delta matrix.");
    }
    // Only the window holds spreads; outside it the result is a copy of the grid's own values.
    const auto& spread = visitor.GetResult();
    const T empty = this->m_usesNull ? this->m_nullValue : T{};
    int changed = 0;
    for (int y = std::max(this->m_roiY0, 0); y <= std::min(this->m_roiY1, this->m_height - 1); ++y)
    {
        for (int x = std::max(this->m_roiX0, 0); x <= std::min(this->m_roiX1, this->m_width - 1); ++x)
        {
            if (!spread.IsNull(x, y, N) && static_cast<double>(spread.Cell(x, y, 0)) > threshold)
            {
                this->Cell(x, y, 0) = empty;
                ++changed;
            }
        }
    }
    return changed;
}

// The instances both the scan engine and the model store use, built once in the library.
extern template class CMatrix<double, 3, 0>;
extern template class CMatrix<int, 1, 0>;
extern template class CMatrix<int, 2, 0>;
extern template class CMatrix<long, 1, 0>;
extern template class CMatrix<float, 1, 0>;
extern template class CMatrix<bool, 1, 0>;
