// Look-up cost of the framework's locked hash map against std::unordered_map on the same keys.
// Each benchmark fills its map with N keys and then looks them up in a scattered order; the
// figure is the time per look-up. The framework map pays for its critical section, the call
// through its hash and equality callbacks and the copy of the value it hands out.

#include "shared/datastructures/HashKey.h"
#include "shared/datastructures/HashMap.h"
#include "shared/system/Text.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
int SameInt(const std::int32_t& a, const std::int32_t& b)
{
    return a == b;
}

// Keys as the registry and the indexes see them: ids spread over a wide range.
std::vector<std::int32_t> IntKeys(std::int64_t count)
{
    std::vector<std::int32_t> keys;
    for (std::int64_t i = 0; i < count; ++i)
    {
        keys.push_back(static_cast<std::int32_t>(1000 + i * 7919 % 1000003));
    }
    return keys;
}

// Dotted names like the error topics and settings keys.
std::vector<std::string> TextKeys(std::int64_t count)
{
    std::vector<std::string> keys;
    for (std::int64_t i = 0; i < count; ++i)
    {
        keys.push_back("Logic.Area" + std::to_string(i % 37) + ".Topic" + std::to_string(i));
    }
    return keys;
}

// Visits every key once per round, in an order unrelated to insertion.
std::vector<std::size_t> ScatteredOrder(std::size_t count)
{
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        order[i] = i * 40503 % count;
    }
    return order;
}

void HashMapIntFind(benchmark::State& state)
{
    const std::vector<std::int32_t> keys = IntKeys(state.range(0));
    const std::vector<std::size_t> order = ScatteredOrder(keys.size());
    HashMap<std::int32_t, std::int32_t> map(128, 0.75f, &HashIntKey, &IntKeyEqual, &SameInt);
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        map.Put(keys[i], static_cast<std::int32_t>(i));
    }
    std::size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.Find(keys[order[next]]));
        next = next + 1 == order.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void StdUnorderedMapIntFind(benchmark::State& state)
{
    const std::vector<std::int32_t> keys = IntKeys(state.range(0));
    const std::vector<std::size_t> order = ScatteredOrder(keys.size());
    std::unordered_map<std::int32_t, std::int32_t> map;
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        map.emplace(keys[i], static_cast<std::int32_t>(i));
    }
    std::size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(keys[order[next]])->second);
        next = next + 1 == order.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void HashMapTextFind(benchmark::State& state)
{
    const std::vector<std::string> names = TextKeys(state.range(0));
    const std::vector<std::size_t> order = ScatteredOrder(names.size());
    std::vector<CText> keys;
    keys.reserve(names.size());
    for (const std::string& name : names)
    {
        keys.emplace_back(name.c_str());
    }
    HashMap<CText, std::int32_t> map(128, 0.75f, &HashTextKey, &TextKeyEqual, &SameInt);
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        map.Put(keys[i], static_cast<std::int32_t>(i));
    }
    std::size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.Find(keys[order[next]]));
        next = next + 1 == order.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void StdUnorderedMapTextFind(benchmark::State& state)
{
    const std::vector<std::string> keys = TextKeys(state.range(0));
    const std::vector<std::size_t> order = ScatteredOrder(keys.size());
    std::unordered_map<std::string, std::int32_t> map;
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        map.emplace(keys[i], static_cast<std::int32_t>(i));
    }
    std::size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(keys[order[next]])->second);
        next = next + 1 == order.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(HashMapIntFind)->Arg(256)->Arg(4096);
BENCHMARK(StdUnorderedMapIntFind)->Arg(256)->Arg(4096);
BENCHMARK(HashMapTextFind)->Arg(256)->Arg(4096);
BENCHMARK(StdUnorderedMapTextFind)->Arg(256)->Arg(4096);

// The registry's look-up by identity (CSystem::GetObject) is measured beside these, in
// RegistryBenchmark.cpp, against std::unordered_map on the same ids.
