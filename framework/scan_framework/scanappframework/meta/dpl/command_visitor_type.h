#pragma once

#include "framework/scan_framework/scanappframework/meta/dpl/visitor_base.h"
#include "framework/scan_framework/scanappframework/meta/dpl/visitor_type.h"

namespace meta::dpl
{

// A command as a visitor of its grid type: visiting a grid runs the command on it.
template <class Policy>
class command_visitor_type : public virtual visitor_base,
                             public visitor_type<typename Policy::grid_type>,
                             public Policy
{
public:
    bool Visit(typename Policy::grid_type& grid) override { return Policy::Execute(grid); }
};

} // namespace meta::dpl
