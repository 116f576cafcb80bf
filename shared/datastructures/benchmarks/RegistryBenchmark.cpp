// Look-up cost of the object registry against std::unordered_map on the same ids. The registry
// holds N objects registered without allocator (so each look-up hands out the stored object with a
// new reference, which the benchmark gives back); the standard map holds the same objects in
// CRefPtrs and each look-up copies one out, so both sides pay for one AddRef and one Release. The
// registry also pays for its map's critical section, the allocator call and, by id and name, for
// the way through the module's current registry.

#include "framework/ui_framework/Identity.h"
#include "framework/ui_framework/RefIdentifiable.h"
#include "shared/datastructures/benchmarks/LookUpKeys.h"
#include "shared/system/System.h"
#include "shared/system/SystemHelpers.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace
{
// A registry that is the module's current one for the benchmark's lifetime, filled with one
// object per id.
class CFilledRegistry
{
public:
    explicit CFilledRegistry(const std::vector<std::int32_t>& ids) : m_system(new CSystem())
    {
        SystemSetCurrentRegistry(m_system.Get());
        m_system->Initialize();
        for (std::int32_t id : ids)
        {
            CRefPtr<CRefIdentifiable> object = new CRefIdentifiable(id, "Benchmark Object");
            m_system->RegisterObject(object.Get(), nullptr, false);
        }
    }
    CFilledRegistry(const CFilledRegistry&) = delete;
    CFilledRegistry& operator=(const CFilledRegistry&) = delete;
    ~CFilledRegistry() { SystemSetCurrentRegistry(nullptr); }

    CSystem& System() { return *m_system; }

private:
    CRefPtr<CSystem> m_system;
};

void RegistryGetObjectByIdentity(benchmark::State& state)
{
    const std::vector<std::int32_t> ids = SpreadIds(state.range(0));
    CFilledRegistry registry(ids);
    std::vector<CIdentity> identities;
    identities.reserve(ids.size());
    for (std::int32_t id : ids)
    {
        identities.emplace_back(id, "Benchmark Object");
    }
    LookUpInScatteredOrder(state, ids.size(),
                           [&](std::size_t at)
                           {
                               IRefIdentifiable* object = registry.System().GetObject(&identities[at]);
                               benchmark::DoNotOptimize(object);
                               object->Release();
                           });
}

void RegistryGetObjectByIdAndName(benchmark::State& state)
{
    const std::vector<std::int32_t> ids = SpreadIds(state.range(0));
    CFilledRegistry registry(ids);
    LookUpInScatteredOrder(state, ids.size(),
                           [&](std::size_t at)
                           {
                               IRefIdentifiable* object =
                                   registry.System().GetObject(ids[at], "Benchmark Object");
                               benchmark::DoNotOptimize(object);
                               object->Release();
                           });
}

void StdUnorderedMapObjectFind(benchmark::State& state)
{
    const std::vector<std::int32_t> ids = SpreadIds(state.range(0));
    std::unordered_map<std::int32_t, CRefPtr<IRefIdentifiable>> map;
    for (std::int32_t id : ids)
    {
        map.emplace(id, CRefPtr<IRefIdentifiable>(new CRefIdentifiable(id, "Benchmark Object")));
    }
    LookUpInScatteredOrder(state, ids.size(),
                           [&](std::size_t at)
                           {
                               CRefPtr<IRefIdentifiable> object = map.find(ids[at])->second;
                               benchmark::DoNotOptimize(object.Get());
                           });
}
} // namespace

BENCHMARK(RegistryGetObjectByIdentity)->Arg(256)->Arg(4096);
BENCHMARK(RegistryGetObjectByIdAndName)->Arg(256)->Arg(4096);
BENCHMARK(StdUnorderedMapObjectFind)->Arg(256)->Arg(4096);
