#pragma once

// Shared by the image classes' sources only: how an image buffer that cannot be had is reported.
// The failure is handled at once under "Performance.Ram.Critical" (severity 1), never raised.

#include "shared/imaging/ISignalProcessingPrimitives.h"

#include <memory>

namespace imaging
{
void ReportAllocationFailure(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Owns a primitives buffer until it is handed on with release().
struct SPrimitivesFree
{
    void operator()(void* buffer) const noexcept { ISignalProcessingPrimitives::Free(buffer); }
};
template <class T> using TPrimitivesBuffer = std::unique_ptr<T, SPrimitivesFree>;
} // namespace imaging
