#include "framework/scan_framework/scanappframework/Matrix.h"

// Compaction, the texture lookups and boundary tracing of the processing grid. Until they are
// built, the grid answers as one without a texture frame: nothing to compact, no pixel covered,
// no outline.

template <class T, int N> int meta::dsl::matrix<T, N>::Compact()
{
    return -1;
}

template <class T, int N, int K> void CMatrix<T, N, K>::Compact()
{
}

template <class T, int N, int K>
int CMatrix<T, N, K>::TextureToCells(float u, float v, int& x, int& y, const bool blocked[4],
                                     float weights[4]) const
{
    for (int i = 0; i < 4; ++i)
    {
        weights[i] = -1;
    }
    return 0;
}

template <class T, int N, int K> bool CMatrix<T, N, K>::TextureToCell(float u, float v, int& x, int& y) const
{
    return false;
}

template <class T, int N, int K>
bool CMatrix<T, N, K>::TextureToNearestCell(float u, float v, int& x, int& y) const
{
    x = -1;
    y = -1;
    return false;
}

template <class T, int N, int K>
bool CMatrix<T, N, K>::TraceBoundaries(std::vector<CMatrixContour>& contours) const
{
    return false;
}

template int meta::dsl::matrix<double, 3>::Compact();
template void CMatrix<double, 3, 0>::Compact();
template int CMatrix<double, 3, 0>::TextureToCells(float, float, int&, int&, const bool[4], float[4]) const;
template bool CMatrix<double, 3, 0>::TextureToCell(float, float, int&, int&) const;
template bool CMatrix<double, 3, 0>::TextureToNearestCell(float, float, int&, int&) const;
template bool CMatrix<double, 3, 0>::TraceBoundaries(std::vector<CMatrixContour>&) const;
