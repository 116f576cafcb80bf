// Reads a depth stream's grid image from arbitrary bytes: a refused image leaves an empty grid, an
// accepted one has every cell inside what was allocated and writes back into the bytes it came from.
#include "components/vxmodel/CMatrixImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
template <class T, int N> void ReadBack(const std::uint8_t* data, std::size_t size)
{
    CMatrix<T, N, 0> grid(2, 2, 1, true, T{});
    if (!CMatrixImage::FromImage(grid, data, size))
    {
        if (!grid.IsEmpty())
        {
            std::abort();
        }
        return;
    }
    const std::size_t length = CMatrixImage::ImageLength(grid);
    if (length > size)
    {
        std::abort();
    }
    volatile T sink{};
    for (int y = -grid.GetBorder(); y < grid.GetHeight() + grid.GetBorder(); ++y)
    {
        for (int x = -grid.GetBorder(); x < grid.GetWidth() + grid.GetBorder(); ++x)
        {
            for (int c = 0; c < N; ++c)
            {
                sink = grid.GetAt(x, y, c);
            }
        }
    }
    std::vector<std::uint8_t> image(length);
    if (!CMatrixImage::ToImage(grid, image.data(), image.size()))
    {
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ReadBack<float, 1>(data, size);
    ReadBack<int, 2>(data, size);
    return 0;
}
