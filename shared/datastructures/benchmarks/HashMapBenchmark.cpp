// Look-up cost of the framework's locked hash map against std::unordered_map on the same keys.
// Each benchmark fills its map with N keys and then looks them up in a scattered order; the
// figure is the time per look-up. The framework map pays for its critical section, the call
// through its hash and equality callbacks and the copy of the value it hands out.

#include "shared/datastructures/HashKey.h"
#include "shared/datastructures/HashMap.h"
#include "shared/datastructures/benchmarks/LookUpKeys.h"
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

template <class Key>
void MeasureHashMapFind(benchmark::State& state, const std::vector<Key>& keys,
                        typename HashMap<Key, std::int32_t>::HashFunction hash,
                        typename HashMap<Key, std::int32_t>::KeyEquality keyEquals)
{
    HashMap<Key, std::int32_t> map(128, 0.75f, hash, keyEquals, &SameInt);
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        map.Put(keys[i], static_cast<std::int32_t>(i));
    }
    LookUpInScatteredOrder(state, keys.size(),
                           [&](std::size_t at) { benchmark::DoNotOptimize(map.Find(keys[at])); });
}

template <class Key> void MeasureStdUnorderedMapFind(benchmark::State& state, const std::vector<Key>& keys)
{
    std::unordered_map<Key, std::int32_t> map;
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        map.emplace(keys[i], static_cast<std::int32_t>(i));
    }
    LookUpInScatteredOrder(state, keys.size(),
                           [&](std::size_t at) { benchmark::DoNotOptimize(map.find(keys[at])->second); });
}

void HashMapIntFind(benchmark::State& state)
{
    MeasureHashMapFind(state, SpreadIds(state.range(0)), &HashIntKey, &IntKeyEqual);
}

void StdUnorderedMapIntFind(benchmark::State& state)
{
    MeasureStdUnorderedMapFind(state, SpreadIds(state.range(0)));
}

void HashMapTextFind(benchmark::State& state)
{
    const std::vector<std::string> names = TextKeys(state.range(0));
    std::vector<CText> keys;
    keys.reserve(names.size());
    for (const std::string& name : names)
    {
        keys.emplace_back(name.c_str());
    }
    MeasureHashMapFind(state, keys, &HashTextKey, &TextKeyEqual);
}

void StdUnorderedMapTextFind(benchmark::State& state)
{
    MeasureStdUnorderedMapFind(state, TextKeys(state.range(0)));
}
} // namespace

BENCHMARK(HashMapIntFind)->Arg(256)->Arg(4096);
BENCHMARK(StdUnorderedMapIntFind)->Arg(256)->Arg(4096);
BENCHMARK(HashMapTextFind)->Arg(256)->Arg(4096);
BENCHMARK(StdUnorderedMapTextFind)->Arg(256)->Arg(4096);
