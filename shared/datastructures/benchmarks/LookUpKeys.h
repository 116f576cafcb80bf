#pragma once

// The keys and the visiting order that every look-up benchmark of this folder uses, so that the
// framework's maps and std::unordered_map are measured on the same ids in the same order.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Ids spread over a wide range, as the registry and the indexes see them.
inline std::vector<std::int32_t> SpreadIds(std::int64_t count)
{
    std::vector<std::int32_t> ids;
    for (std::int64_t i = 0; i < count; ++i)
    {
        ids.push_back(static_cast<std::int32_t>(1000 + i * 7919 % 1000003));
    }
    return ids;
}

// Visits every key once per round, in an order unrelated to insertion.
inline std::vector<std::size_t> ScatteredOrder(std::size_t count)
{
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        order[i] = i * 40503 % count;
    }
    return order;
}

// The timed loop: each iteration looks up the key at the next position of the scattered order of
// `count` keys; the figure is the time per look-up.
template <class LookUp> void LookUpInScatteredOrder(benchmark::State& state, std::size_t count, LookUp lookUp)
{
    const std::vector<std::size_t> order = ScatteredOrder(count);
    std::size_t next = 0;
    for (auto _ : state)
    {
        lookUp(order[next]);
        next = next + 1 == order.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
