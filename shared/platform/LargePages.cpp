#include "shared/platform/LargePages.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace LargePages
{
namespace
{
constexpr std::size_t kLargePage = std::size_t{2} << 20;
} // namespace

void Advise(void* data, std::size_t bytes) noexcept
{
#ifdef MADV_HUGEPAGE
    if (!data || bytes < kLargePage)
    {
        return;
    }
    const long pageSize = sysconf(_SC_PAGESIZE);
    const std::uintptr_t page = pageSize > 0 ? static_cast<std::uintptr_t>(pageSize) : 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t end = (begin + bytes) / page * page;
    if (end > first)
    {
        // Only a hint: where the system refuses it, the buffer stays on small pages.
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#else
    static_cast<void>(data);
    static_cast<void>(bytes);
    static_cast<void>(kLargePage);
#endif
}
} // namespace LargePages
