#include "shared/imaging/RectangleT.h"

#include "shared/imaging/RectangleError.h"
#include "shared/system/ValidatePointer.h"

#include <cstdlib>

namespace
{
constexpr const char* kFile = "RectangleT";
}

template <class T>
CRectangleT<T>::CRectangleT(T left, T top, T right, T bottom)
    : m_left(left), m_top(top), m_right(right), m_bottom(bottom)
{
}

template <class T> T CRectangleT<T>::GetWidth() const
{
    return std::abs(m_right - m_left);
}

template <class T> T CRectangleT<T>::GetHeight() const
{
    return std::abs(m_bottom - m_top);
}

template <class T> void CRectangleT<T>::GetPoint(std::int32_t pointType, T* x, T* y) const
{
    try
    {
        ThrowIfNull(x);
        ThrowIfNull(y);
        switch (pointType)
        {
        case eRectangleCenter:
            *x = m_left + GetWidth() / 2;
            *y = m_top + GetHeight() / 2;
            break;
        case eRectangleLeftTop:
            *x = m_left;
            *y = m_top;
            break;
        case eRectangleRightTop:
            *x = m_right;
            *y = m_top;
            break;
        case eRectangleLeftBottom:
            *x = m_left;
            *y = m_bottom;
            break;
        case eRectangleRightBottom:
            *x = m_right;
            *y = m_bottom;
            break;
        default:
            break;
        }
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CRectangleError>(
            kFile, __LINE__, "Tried to get a point from the rectangle in method CRectangleT::GetPoint()"));
    }
}

template <class T> void CRectangleT<T>::Set(T left, T top, T right, T bottom)
{
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

template <class T> void CRectangleT<T>::SetByPoint(std::int32_t pointType, T x, T y, T width, T height)
{
    switch (pointType)
    {
    case eRectangleCenter:
        Set(x - width / 2, y - height / 2, x + width - width / 2, y + height - height / 2);
        break;
    case eRectangleLeftTop:
        Set(x, y, x + width, y + height);
        break;
    case eRectangleRightTop:
        Set(x - width, y, x, y + height);
        break;
    case eRectangleLeftBottom:
        Set(x, y - height, x + width, y);
        break;
    case eRectangleRightBottom:
        Set(x - width, y - height, x, y);
        break;
    default:
        break;
    }
}

template <class T> bool CRectangleT<T>::Contains(T x, T y) const
{
    return m_left <= x && x <= m_right && m_top <= y && y <= m_bottom;
}

template <class T> bool CRectangleT<T>::MoveInside(const IRectangleT<T>* bounds)
{
    try
    {
        ThrowIfNull(bounds);
        const T width = GetWidth();
        const T height = GetHeight();
        if (bounds->GetWidth() < width || bounds->GetHeight() < height)
        {
            return false;
        }
        if (m_left < bounds->GetLeft())
        {
            m_left = bounds->GetLeft();
            m_right = m_left + width;
        }
        if (m_right > bounds->GetRight())
        {
            m_right = bounds->GetRight();
            m_left = m_right - width;
        }
        if (m_top < bounds->GetTop())
        {
            m_top = bounds->GetTop();
            m_bottom = m_top + height;
        }
        if (m_bottom > bounds->GetBottom())
        {
            m_bottom = bounds->GetBottom();
            m_top = m_bottom - height;
        }
        return true;
    }
    catch (...)
    {
        throw WrapCurrentError<CRectangleError>(
            kFile, __LINE__,
            "Tried to make sure one rectangle fit inside another in method CRectangleT::MoveInside()");
    }
}

template class CRectangleT<int>;
