#include "compat/com/ComApi.h"

#include <cstdlib>

// Blocks handed across interfaces (ProgIDs, descriptions): any module frees
// them with CoTaskMemFree.
void* CoTaskMemAlloc(std::size_t size)
{
    return std::malloc(size == 0 ? 1 : size);
}

void* CoTaskMemRealloc(void* block, std::size_t size)
{
    return std::realloc(block, size == 0 ? 1 : size);
}

void CoTaskMemFree(void* block)
{
    std::free(block);
}
