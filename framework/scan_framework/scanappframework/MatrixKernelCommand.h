#pragma once

#include "framework/scan_framework/scanappframework/Kernel.h"

#include <vector>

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
    // True when the source's border holds every cell the kernel reaches from any grid cell; then
    // lists the kernel's cells (those not skipped as null) as offsets from the result cell, in
    // window order, for the cell rules.
    template <class G> bool KernelFits(const G& source)
    {
        if (m_kernel == nullptr || m_kernel->IsEmpty() || source.GetBorder() < m_kernel->GetRadius())
        {
            return false;
        }
        const int kw = m_kernel->GetWidth();
        const int kh = m_kernel->GetHeight();
        const int ox = kw - m_kernel->GetAnchorX() - 1;
        const int oy = kh - m_kernel->GetAnchorY() - 1;
        m_taps.clear();
        for (int i = 0; i < kh; ++i)
        {
            for (int j = 0; j < kw; ++j)
            {
                if (!m_kernel->IsNull(kw - 1 - j, kh - 1 - i, 0))
                {
                    m_taps.push_back({j - ox, i - oy, m_kernel->Cell(kw - 1 - j, kh - 1 - i, 0)});
                }
            }
        }
        return true;
    }

    // Calls visit(sourceX, sourceY, weight) for every listed kernel cell.
    template <class Visit> void ForEachKernelCell(int x, int y, Visit visit) const
    {
        for (const STap& tap : m_taps)
        {
            visit(x + tap.dx, y + tap.dy, tap.weight);
        }
    }

private:
    struct STap
    {
        int dx;
        int dy;
        double weight;
    };

    const CKernel<double>* m_kernel = nullptr;
    std::vector<STap> m_taps;
};
