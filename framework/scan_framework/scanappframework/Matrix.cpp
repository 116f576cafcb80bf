#include "framework/scan_framework/scanappframework/Matrix.h"

template class meta::dsl::matrix<double, 3>;
template class meta::dsl::matrix<double, 1>;
template class meta::dsl::matrix<int, 1>;
template class meta::dsl::matrix<int, 2>;
template class meta::dsl::matrix<long, 1>;
template class meta::dsl::matrix<float, 1>;
template class meta::dsl::matrix<bool, 1>;
template class meta::dsl::matrix<unsigned char, 1>;
template class meta::dsl::matrix<unsigned char, 3>;
template class CKernel<double>;

template class CMatrix<double, 3, 0>;
template class CMatrix<int, 1, 0>;
template class CMatrix<int, 2, 0>;
template class CMatrix<long, 1, 0>;
template class CMatrix<float, 1, 0>;
template class CMatrix<bool, 1, 0>;
