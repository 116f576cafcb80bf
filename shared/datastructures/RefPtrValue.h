#pragma once

#include "framework/ui_framework/RefCounted.h"

#include <utility>

// Boxes a plain value (an id, a text, a pointer) as a reference-counted object, so that it can be
// stored in the reference indexes.
template <class T> class CRefPtrValue : public CRefCounted
{
public:
    explicit CRefPtrValue(T value) : m_value(std::move(value)) {}

    const T& GetValue() const { return m_value; }

private:
    const T m_value;
};
