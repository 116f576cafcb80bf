#pragma once

#include <cstdint>

class CSharedTopology;

// A scan's or surface's handle on its model's loaded topology: two words of its own and the
// topology it uses. An element is built before it knows its model, so the topology is bound when
// the element is bound to the model; the first descriptor bound prepares that topology.
class CTopologyDescriptor
{
public:
    void Bind(CSharedTopology& shared);
    void Unbind() { m_shared = nullptr; }
    // Null while the element belongs to no model.
    CSharedTopology* GetShared() const { return m_shared; }

    std::int32_t m_first = 0;
    std::int32_t m_second = 0;

private:
    CSharedTopology* m_shared = nullptr;
};
