#include "components/vxmodel/CDepthSampling.h"

CDepthSampling::CDepthSampling(const VXDepthParms& depth, std::int64_t top, std::int64_t bottom)
{
    const bool redOnly = depth.enable_red_only != 0;
    m_rowStep = std::int64_t{depth.vScale} * (redOnly ? 2 : 1);
    m_colStep = std::int64_t{depth.uScale} * (redOnly ? 2 : 1);
    m_colOffset = redOnly ? 1 : 0;
    if (depth.vScale == 2 && (depth.uScale == 2 || depth.uScale == 3))
    {
        m_rowPhase = (bottom - top) % 4 == 0 ? 2 : 0;
        m_alternateRows = !redOnly;
        if (depth.uScale == 2)
        {
            m_alternateCols = !redOnly;
        }
        else
        {
            m_colOffset = 1;
        }
    }
}

std::int64_t CDepthSampling::MapIndex(std::int64_t i, std::int64_t j, std::int64_t left, std::int64_t top,
                                      std::int64_t mapWidth) const
{
    std::int64_t rowBase = i * m_rowStep;
    if (m_alternateRows && m_rowStep != 0)
    {
        rowBase -= i % m_rowStep;
    }
    std::int64_t index = (rowBase + m_rowPhase + top) * mapWidth + m_colOffset + left + j * m_colStep;
    if (m_alternateCols)
    {
        index -= j & 1;
    }
    return index;
}
