#pragma once

#include "compat/com/IUnknown.h"
#include "components/vxmodel/IModelEvents.h"
#include "components/vxmodel/VXModelErrors.h"

class IFamily;
class IScan;
class ICurve;
class ISurface;
struct VXFilterParms;

inline constexpr CLSID CLSID_Model = MakeGuid("B7F56C35-EA98-40DA-A3FE-94D1242AF902");

// The model: its file's life cycle, its properties, element lookup by GUID, events, access level and
// lock, import and export. The virtual functions stand in the interface's slot order.
class ORVELLE_API IModel : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("37BE235B-DF3B-4DBF-A2E0-4A43AD72A322");

    virtual HRESULT Create(BSTR bstrFileName, eVXFileOpenMode openmode) = 0;
    virtual HRESULT Open(BSTR bstrFileName, eVXFileOpenMode openmode) = 0;
    virtual HRESULT Save() = 0;
    virtual HRESULT SaveAs(BSTR bstrFileName) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT get_Root(IFamily** ppRoot) = 0;
    virtual HRESULT get_UnitsPerInch(float* pUPI) = 0;
    virtual HRESULT put_UnitsPerInch(float upi) = 0;
    virtual HRESULT get_FileName(BSTR* pbstrFileName) = 0;
    virtual HRESULT put_FileName(BSTR bstrFileName) = 0;
    virtual HRESULT SetDirty() = 0;
    virtual HRESULT UnsetDirty() = 0;
    virtual HRESULT get_Dirty(LONG* pbDirty) = 0;
    virtual HRESULT get_Family(BSTR bstrGUID, IFamily** ppFamily) = 0;
    virtual HRESULT get_Scan(BSTR bstrGUID, IScan** ppScan) = 0;
    virtual HRESULT get_Curve(BSTR bstrGUID, ICurve** ppCurve) = 0;
    virtual HRESULT get_Surface(BSTR bstrGUID, ISurface** ppSurface) = 0;
    virtual HRESULT get_ElementType(BSTR bstrGUID, eVXElementType* pType) = 0;
    virtual HRESULT FireModelUpdate(BSTR bstrGUID, eVXElementType type, LONG bBefore,
                                    eVXUpdateType event) = 0;
    virtual HRESULT FireProgress(BSTR bstrMessage, float percent) = 0;
    virtual HRESULT FireLog(BSTR bstrLog) = 0;
    virtual HRESULT FireAlignmentUpdate(LONG bDone, float fitness, LONG generation) = 0;
    virtual HRESULT FireAlignmentComplete() = 0;
    virtual HRESULT Export(BSTR bstrFileName, float upi) = 0;
    virtual HRESULT CreateCheckpoint(BSTR bstrFileName, eVXFileOpenMode openmode) = 0;
    virtual HRESULT SaveCheckpoint() = 0;
    virtual HRESULT CloseCheckpoint() = 0;
    virtual HRESULT LockModel(LONG arg) = 0;
    virtual HRESULT UnLockModel(LONG arg) = 0;
    virtual HRESULT IsModelLocked() = 0;
    virtual HRESULT AccessKey(LONG key) = 0;
    virtual HRESULT AccessLevel(LONG level) = 0;
    virtual HRESULT Import(BSTR bstrFileName, BSTR* pbstrGUID) = 0;
    virtual HRESULT get_VertexCount(LONG bAttachedOnly, LONG* pnCount) = 0;
    virtual HRESULT get_TriangleCount(LONG bAttachedOnly, LONG* pnCount) = 0;
    virtual HRESULT Version(ULONG* pMajor, ULONG* pMinor) = 0;
    virtual HRESULT EnableTrace(LONG bEnable, LONG level) = 0;
    virtual HRESULT UpdateFlags() = 0;
    virtual HRESULT ExportAs(BSTR bstrFileName, VXFilterParms* pParms) = 0;

protected:
    ~IModel() = default;
};

// The access levels that the gated methods of the model and its elements ask for.
inline constexpr LONG kVXAccessRead = 0;
inline constexpr LONG kVXAccessFull = 99;
