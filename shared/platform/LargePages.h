#pragma once

#include <cstddef>
#include <vector>

// Buffers of whole images and planes are read and written a few pixels here and there all over
// (the stripe analyzer's planes) or in many rows at once: on small pages the processor spends much
// of that time looking pages up. Where the system offers large pages, such buffers ask for them.
namespace LargePages
{
// A hint for the buffer's whole pages, best given before they are first touched; buffers below a
// large page and systems without the hint are left as they are.
void Advise(void* data, std::size_t bytes) noexcept;

// values = count copies of value, its storage advised before it is filled.
template <class T> void Assign(std::vector<T>& values, std::size_t count, const T& value)
{
    values.clear();
    values.reserve(count);
    Advise(values.data(), count * sizeof(T));
    values.assign(count, value);
}
} // namespace LargePages
