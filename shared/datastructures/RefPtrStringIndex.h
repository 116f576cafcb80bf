#pragma once

#include "shared/datastructures/RefPtrStringIndexT.h"
#include "shared/system/Text.h"

// The text-keyed index of reference-counted objects over CText keys.
template <class T> class CRefPtrStringIndex : public CRefPtrStringIndexT<CText, T>
{
};
