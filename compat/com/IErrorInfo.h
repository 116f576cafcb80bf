#pragma once

#include "compat/com/IUnknown.h"

// The error information of the calling thread (SetErrorInfo/GetErrorInfo).
class ORVELLE_API IErrorInfo : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("1CF2B120-547D-101B-8E65-08002B2BD119");

    virtual HRESULT GetGUID(GUID* guid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

class ORVELLE_API ICreateErrorInfo : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("22F03340-547D-101B-8E65-08002B2BD119");

    virtual HRESULT SetGUID(REFGUID guid) = 0;
    virtual HRESULT SetSource(LPOLESTR source) = 0;
    virtual HRESULT SetDescription(LPOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD helpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

// An object answers S_OK for each interface whose failures it describes
// through the thread's error information, S_FALSE for any other.
class ORVELLE_API ISupportErrorInfo : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("DF0B3D60-548F-101B-8E65-08002B2BD119");

    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

inline constexpr const IID& IID_IErrorInfo = IErrorInfo::Iid;
inline constexpr const IID& IID_ICreateErrorInfo = ICreateErrorInfo::Iid;
inline constexpr const IID& IID_ISupportErrorInfo = ISupportErrorInfo::Iid;
