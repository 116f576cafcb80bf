#pragma once

#include "shared/system/Error.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The error of type E (a framework error, thrown by pointer) that a call raises, owned by the test;
// null when it raised nothing. An error of another type passes through.
template <class E = CError, class F> std::unique_ptr<E> Raised(F&& call)
{
    try
    {
        std::forward<F>(call)();
    }
    catch (E* error)
    {
        return std::unique_ptr<E>(error);
    }
    return nullptr;
}

// The message of each error of a chain, outermost first.
inline std::vector<std::string> MessageChain(const CError* error)
{
    std::vector<std::string> chain;
    for (const CError* link = error; link; link = link->GetInnerError())
    {
        chain.emplace_back(link->GetMessage());
    }
    return chain;
}

// The key of each error of a chain, outermost first.
inline std::vector<std::string> KeyChain(const CError* error)
{
    std::vector<std::string> chain;
    for (const CError* link = error; link; link = link->GetInnerError())
    {
        chain.emplace_back(link->GetKey());
    }
    return chain;
}
