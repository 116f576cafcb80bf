#pragma once

#include <algorithm>

// A command that reads the visited grid and writes a separate result grid, cell by cell over a
// window of the source: every channel in turn, rows from the top, columns from the left. The
// command supplies CellRule(result, source, x, y, c) → bool; a failing cell fails the command.
template <class Command, int Operands = 2> class CMatrixOperandCommand
{
public:
    // −1 for x1 or y1 means the last column or row.
    void SetWindow(int x0, int x1, int y0, int y1)
    {
        m_x0 = x0;
        m_x1 = x1;
        m_y0 = y0;
        m_y1 = y1;
    }
    void GetWindow(int& x0, int& x1, int& y0, int& y1) const
    {
        x0 = m_x0;
        x1 = m_x1;
        y0 = m_y0;
        y1 = m_y1;
    }

protected:
    // Runs the cell rule over the window, clipped to the source grid.
    template <class R, class G> bool ForEachCell(R& result, const G& source)
    {
        const int x0 = std::max(m_x0, 0);
        const int y0 = std::max(m_y0, 0);
        const int x1 = std::min(m_x1 == -1 ? source.GetWidth() - 1 : m_x1, source.GetWidth() - 1);
        const int y1 = std::min(m_y1 == -1 ? source.GetHeight() - 1 : m_y1, source.GetHeight() - 1);
        auto& command = static_cast<Command&>(*this);
        for (int c = 0; c < G::kChannels; ++c)
        {
            for (int y = y0; y <= y1; ++y)
            {
                for (int x = x0; x <= x1; ++x)
                {
                    if (!command.CellRule(result, source, x, y, c))
                    {
                        return false;
                    }
                }
            }
        }
        return true;
    }

private:
    int m_x0 = 0;
    int m_x1 = -1;
    int m_y0 = 0;
    int m_y1 = -1;
};
