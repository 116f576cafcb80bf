#include "shared/datastructures/TextIndex.h"

#include "shared/datastructures/HashKey.h"

CTextIndex::CTextIndex() : TKeyedIndex(kBucketCount, &HashTextKey, &TextKeyEqual, &TextKeyEqual)
{
}
