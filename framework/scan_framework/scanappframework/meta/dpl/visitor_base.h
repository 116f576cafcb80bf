#pragma once

namespace meta::dpl
{

// The root of every grid visitor: a grid accepts any visitor and finds out at run time whether it
// is one made for its own type.
class visitor_base
{
public:
    virtual ~visitor_base() = default;
};

} // namespace meta::dpl
