#pragma once

#include <cstdint>

// Time-outs of the platform waits are in milliseconds; this one (or any negative value) waits
// without limit.
constexpr std::int32_t PLATFORM_WAIT_INFINITE = -1;
