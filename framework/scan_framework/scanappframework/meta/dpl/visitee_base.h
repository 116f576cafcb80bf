#pragma once

#include "framework/scan_framework/scanappframework/meta/dpl/visitor_base.h"

namespace meta::dpl
{

// A grid that runs visitors made for its type; any other visitor is refused with false.
class visitee_base
{
public:
    virtual ~visitee_base() = default;
    virtual bool Accept(visitor_base& visitor) = 0;
};

} // namespace meta::dpl
