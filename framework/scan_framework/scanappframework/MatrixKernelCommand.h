#pragma once

#include "framework/scan_framework/scanappframework/Kernel.h"

#include <algorithm>

// A command that also reads a kernel. The window of result cell (x, y) covers the source cells
// (x + j − ox, y + i − oy) for kernel column j and row i, with ox = kw − ax − 1 and oy = kh − ay − 1
// for anchor (ax, ay); the kernel is applied mirrored, as a true convolution, so source cell (j, i)
// of the window takes the weight of kernel cell (kw − 1 − j, kh − 1 − i).
template <class Command> class CMatrixKernelCommand
{
public:
    void SetKernel(const CKernel<double>* kernel) { m_kernel = kernel; }
    const CKernel<double>* GetKernel() const { return m_kernel; }

protected:
    // True when the source's border holds every cell the kernel reaches from any grid cell.
    template <class G> bool KernelFits(const G& source) const
    {
        if (m_kernel == nullptr || m_kernel->IsEmpty())
        {
            return false;
        }
        const int reach = std::max({m_kernel->GetAnchorX(), OffsetX(), m_kernel->GetAnchorY(), OffsetY()});
        return source.GetBorder() >= reach;
    }

    // Calls visit(sourceX, sourceY, weight) for every kernel cell not skipped as null.
    template <class Visit> void ForEachKernelCell(int x, int y, Visit visit) const
    {
        const int kw = m_kernel->GetWidth();
        const int kh = m_kernel->GetHeight();
        const int ox = OffsetX();
        const int oy = OffsetY();
        for (int i = 0; i < kh; ++i)
        {
            for (int j = 0; j < kw; ++j)
            {
                if (m_kernel->IsNull(kw - 1 - j, kh - 1 - i, 0))
                {
                    continue;
                }
                visit(x + j - ox, y + i - oy, m_kernel->Cell(kw - 1 - j, kh - 1 - i, 0));
            }
        }
    }

private:
    int OffsetX() const { return m_kernel->GetWidth() - m_kernel->GetAnchorX() - 1; }
    int OffsetY() const { return m_kernel->GetHeight() - m_kernel->GetAnchorY() - 1; }

    const CKernel<double>* m_kernel = nullptr;
};
