#pragma once

#include "framework/scan_framework/scanappframework/meta/dpl/visitor_base.h"

namespace meta::dpl
{

// A visitor of grids of exactly the type G.
template <class G> class visitor_type : public virtual visitor_base
{
public:
    virtual bool Visit(G& grid) = 0;
};

} // namespace meta::dpl
