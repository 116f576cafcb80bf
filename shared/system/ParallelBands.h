#pragma once

#include "shared/system/Error.h"

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

// The cores this process may run on (its affinity, so `taskset` narrows it), at least 1.
inline std::uint32_t UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
    {
        return static_cast<std::uint32_t>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// Splits `count` items into bands of at least `minimum` items, one band per usable core at most (or
// per `threads` when that is not 0), and runs `work(band, first, last)` for each band on a thread of its
// own, the first band on the calling thread. Returns after every band ended. When bands raise, the
// first of them in band order is raised again; a CError raised by a later band is freed.
template <class Work>
void ParallelBands(std::uint32_t count, std::uint32_t minimum, std::uint32_t threads, Work&& work)
{
    const std::uint32_t cores = threads != 0 ? threads : UsableCores();
    const std::uint32_t bands = std::max(1u, std::min(cores, count / std::max(1u, minimum)));
    const auto range = [&](std::uint32_t band)
    { return static_cast<std::uint32_t>(std::uint64_t{count} * band / bands); };
    if (bands == 1)
    {
        work(0u, 0u, count);
        return;
    }
    std::vector<std::exception_ptr> errors(bands);
    std::vector<std::unique_ptr<CError>> failures(bands);
    const auto run = [&](std::uint32_t band)
    {
        try
        {
            work(band, range(band), range(band + 1));
        }
        catch (CError* error)
        {
            failures[band].reset(error);
        }
        catch (...)
        {
            errors[band] = std::current_exception();
        }
    };
    std::vector<std::thread> running;
    running.reserve(bands - 1);
    for (std::uint32_t band = 1; band < bands; ++band)
    {
        running.emplace_back(run, band);
    }
    run(0);
    for (std::thread& thread : running)
    {
        thread.join();
    }
    for (std::uint32_t band = 0; band < bands; ++band)
    {
        if (failures[band])
        {
            throw failures[band].release();
        }
        if (errors[band])
        {
            std::rethrow_exception(errors[band]);
        }
    }
}
