#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <new>

namespace meta::dsl
{

// The storage of a grid: one zero-filled array for the cells and the border ring around them.
template <class T, int N> class matrix_allocator
{
public:
    virtual ~matrix_allocator() = default;

    // Elements of one stored row and of the whole array for the given size; false when either does
    // not fit 32 bits or a size is negative.
    static bool Layout(int width, int height, int border, std::int32_t& pitchElements,
                       std::int32_t& elementCount)
    {
        if (width < 0 || height < 0 || border < 0)
        {
            return false;
        }
        // Each factor is checked before it is multiplied, so no product can overflow.
        const std::int64_t rows = std::int64_t{height} + 2 * std::int64_t{border};
        const std::int64_t pitch = (std::int64_t{width} + 2 * std::int64_t{border}) * N;
        if (rows > INT32_MAX || pitch * static_cast<std::int64_t>(sizeof(T)) > INT32_MAX ||
            rows * pitch > INT32_MAX)
        {
            return false;
        }
        const std::int64_t count = rows * pitch;
        pitchElements = static_cast<std::int32_t>(pitch);
        elementCount = static_cast<std::int32_t>(count);
        return true;
    }

protected:
    // A new zero-filled array for width × height cells inside a ring of border cells, with the bytes
    // per stored row and the number of elements; null when the size is out of range or the memory
    // cannot be had.
    static std::unique_ptr<T[]> Allocate(int width, int height, int border, std::int32_t& pitchBytes,
                                         std::int32_t& elementCount)
    {
        std::int32_t pitchElements = 0;
        if (!Layout(width, height, border, pitchElements, elementCount) || elementCount == 0)
        {
            return nullptr;
        }
        pitchBytes = static_cast<std::int32_t>(pitchElements * static_cast<std::int32_t>(sizeof(T)));
        return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(elementCount)]());
    }
};

} // namespace meta::dsl
