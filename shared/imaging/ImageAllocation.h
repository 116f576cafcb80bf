#pragma once

// Shared by the image classes' sources only: how an image buffer that cannot be had is reported.
// The failure is handled at once under "Performance.Ram.Critical" (severity 1), never raised.

#include "shared/imaging/ISignalProcessingPrimitives.h"

#include <cstdint>
#include <memory>

namespace imaging
{
// row x height, saturated at the largest 64-bit value (for messages).
std::uint64_t ByteCount(std::uint64_t row, std::uint64_t height) noexcept;
// row x height bytes from the primitives' allocator; null when that is 0, beyond the allocator's
// limit, or more than memory holds.
std::uint8_t* AllocateRows(std::uint64_t row, std::uint64_t height) noexcept;

void ReportAllocationFailure(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Owns a primitives buffer until it is handed on with release().
struct SPrimitivesFree
{
    void operator()(void* buffer) const noexcept { ISignalProcessingPrimitives::Free(buffer); }
};
template <class T> using TPrimitivesBuffer = std::unique_ptr<T, SPrimitivesFree>;
} // namespace imaging
