#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

// Points of a rectangle that GetPoint and SetByPoint refer to.
enum ERectanglePoint : std::int32_t
{
    eRectangleCenter = 1,
    eRectangleLeftTop = 2,
    eRectangleRightTop = 3,
    eRectangleLeftBottom = 4,
    eRectangleRightBottom = 5,
};

template <class T> class ORVELLE_API IRectangleT : public virtual IRefCounted
{
public:
    virtual T GetLeft() const = 0;
    virtual T GetRight() const = 0;
    virtual T GetTop() const = 0;
    virtual T GetBottom() const = 0;
    // |right - left|
    virtual T GetWidth() const = 0;
    // |bottom - top|
    virtual T GetHeight() const = 0;
    // Any other point type leaves x and y untouched.
    virtual void GetPoint(std::int32_t pointType, T* x, T* y) const = 0;
    virtual void Set(T left, T top, T right, T bottom) = 0;
    // Places a width x height rectangle with the given point at (x, y); other types change nothing.
    virtual void SetByPoint(std::int32_t pointType, T x, T y, T width, T height) = 0;
    // Edges included.
    virtual bool Contains(T x, T y) const = 0;
    // Moves the rectangle into bounds keeping its size; false, unchanged, when it is wider or higher.
    virtual bool MoveInside(const IRectangleT<T>* bounds) = 0;
};
