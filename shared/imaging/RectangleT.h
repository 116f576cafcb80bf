#pragma once

#include "shared/imaging/IRectangleT.h"

// An axis-parallel rectangle given by its edges; y may run either way (callers decide). Instance: int.
template <class T> class ORVELLE_API CRectangleT : public IRectangleT<T>, public virtual CRefCounted
{
public:
    CRectangleT() = default;
    CRectangleT(T left, T top, T right, T bottom);

    T GetLeft() const override { return m_left; }
    T GetRight() const override { return m_right; }
    T GetTop() const override { return m_top; }
    T GetBottom() const override { return m_bottom; }
    T GetWidth() const override;
    T GetHeight() const override;
    // A failure (a null out-pointer) is logged, not raised.
    void GetPoint(std::int32_t pointType, T* x, T* y) const override;
    void Set(T left, T top, T right, T bottom) override;
    void SetByPoint(std::int32_t pointType, T x, T y, T width, T height) override;
    bool Contains(T x, T y) const override;
    // Raises CRectangleError for a null bounds.
    bool MoveInside(const IRectangleT<T>* bounds) override;

private:
    T m_left = 0;
    T m_top = 0;
    T m_right = 0;
    T m_bottom = 0;
};

extern template class CRectangleT<int>;
