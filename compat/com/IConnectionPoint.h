#pragma once

#include "compat/com/IUnknown.h"

class IConnectionPoint;
class IConnectionPointContainer;

struct CONNECTDATA
{
    IUnknown* pUnk;
    DWORD dwCookie;
};

class ORVELLE_API IEnumConnections : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("B196B287-BAB4-101A-B69C-00AA00341D07");

    virtual HRESULT Next(ULONG count, CONNECTDATA* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** copy) = 0;

protected:
    ~IEnumConnections() = default;
};

class ORVELLE_API IConnectionPoint : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("B196B286-BAB4-101A-B69C-00AA00341D07");

    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;

protected:
    ~IConnectionPoint() = default;
};

class ORVELLE_API IEnumConnectionPoints : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("B196B285-BAB4-101A-B69C-00AA00341D07");

    virtual HRESULT Next(ULONG count, IConnectionPoint** items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** copy) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

class ORVELLE_API IConnectionPointContainer : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("B196B284-BAB4-101A-B69C-00AA00341D07");

    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

inline constexpr const IID& IID_IEnumConnections = IEnumConnections::Iid;
inline constexpr const IID& IID_IConnectionPoint = IConnectionPoint::Iid;
inline constexpr const IID& IID_IEnumConnectionPoints = IEnumConnectionPoints::Iid;
inline constexpr const IID& IID_IConnectionPointContainer = IConnectionPointContainer::Iid;
