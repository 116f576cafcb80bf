#pragma once

#include <cstddef>
#include <cstdint>

// Little-endian fields and whole writes for the pipeline's binary files (intersection data, raw
// scans). Files are written and read field by field, never as structs.
namespace FileBytes
{
void PutUInt32(std::uint8_t* at, std::uint32_t value);
void PutUInt64(std::uint8_t* at, std::uint64_t value);
std::uint32_t GetUInt32(const std::uint8_t* at);
std::uint64_t GetUInt64(const std::uint8_t* at);
// Plane values in memory are in the file's byte order; a big-endian machine swaps them on the way
// in and out.
void SwapToFileOrder(std::int32_t* values, std::size_t count);
// Writes all bytes, continuing after partial writes; 0 or the errno value of the failure.
int WriteAll(int descriptor, const void* data, std::size_t size);
} // namespace FileBytes
