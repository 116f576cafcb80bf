#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/ConnectionPointContainerImpl.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/IErrorImpl.h"
#include "components/vxmodel/IModel.h"
#include "components/vxmodel/ModelLock.h"
#include "components/vxmodel/Proxy_IModelEvents.h"

#include <atomic>

// The Model object: the entry point of the model store. This form carries the access gate, the model
// lock, the events, the trace sink and the properties the element base needs; the file life cycle and
// the element lookups answer E_NOTIMPL.
class CModel : public CComObjectRoot,
               public CComCoClass<CModel, &CLSID_Model>,
               public ISupportErrorInfoImpl<&IModel::Iid>,
               public IConnectionPointContainerImpl<CModel>,
               public IErrorImpl<IModel>,
               public CProxy_IModelEvents<CModel>
{
public:
    using ComMap =
        CComMap<ComEntry<IModel>, ComEntry<ISupportErrorInfo>, ComEntry<IConnectionPointContainer>>;
    using ConnectionPoints = CConnectionPointMap<CProxy_IModelEvents<CModel>>;

    CModel();
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;
    ~CModel();

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT Error(const OLECHAR* description, HRESULT code) override;

    // The object's own diagnostics, not reachable through QueryInterface.
    virtual HRESULT get_RefCount(LONG* pRefCount);
    virtual HRESULT Dump();

    HRESULT Create(BSTR bstrFileName, eVXFileOpenMode openmode) override;
    HRESULT Open(BSTR bstrFileName, eVXFileOpenMode openmode) override;
    HRESULT Save() override;
    HRESULT SaveAs(BSTR bstrFileName) override;
    HRESULT Close() override;
    HRESULT get_Root(IFamily** ppRoot) override;
    HRESULT get_UnitsPerInch(float* pUPI) override;
    HRESULT put_UnitsPerInch(float upi) override;
    HRESULT get_FileName(BSTR* pbstrFileName) override;
    HRESULT put_FileName(BSTR bstrFileName) override;
    HRESULT SetDirty() override;
    HRESULT UnsetDirty() override;
    HRESULT get_Dirty(LONG* pbDirty) override;
    HRESULT get_Family(BSTR bstrGUID, IFamily** ppFamily) override;
    HRESULT get_Scan(BSTR bstrGUID, IScan** ppScan) override;
    HRESULT get_Curve(BSTR bstrGUID, ICurve** ppCurve) override;
    HRESULT get_Surface(BSTR bstrGUID, ISurface** ppSurface) override;
    HRESULT get_ElementType(BSTR bstrGUID, eVXElementType* pType) override;
    HRESULT FireModelUpdate(BSTR bstrGUID, eVXElementType type, LONG bBefore, eVXUpdateType event) override;
    HRESULT FireProgress(BSTR bstrMessage, float percent) override;
    HRESULT FireLog(BSTR bstrLog) override;
    HRESULT FireAlignmentUpdate(LONG bDone, float fitness, LONG generation) override;
    HRESULT FireAlignmentComplete() override;
    HRESULT Export(BSTR bstrFileName, float upi) override;
    HRESULT CreateCheckpoint(BSTR bstrFileName, eVXFileOpenMode openmode) override;
    HRESULT SaveCheckpoint() override;
    HRESULT CloseCheckpoint() override;
    HRESULT LockModel(LONG arg) override;
    HRESULT UnLockModel(LONG arg) override;
    HRESULT IsModelLocked() override;
    HRESULT AccessKey(LONG key) override;
    HRESULT AccessLevel(LONG level) override;
    HRESULT Import(BSTR bstrFileName, BSTR* pbstrGUID) override;
    HRESULT get_VertexCount(LONG bAttachedOnly, LONG* pnCount) override;
    HRESULT get_TriangleCount(LONG bAttachedOnly, LONG* pnCount) override;
    HRESULT Version(ULONG* pMajor, ULONG* pMinor) override;
    HRESULT EnableTrace(LONG bEnable, LONG level) override;
    HRESULT UpdateFlags() override;
    HRESULT ExportAs(BSTR bstrFileName, VXFilterParms* pParms) override;

    // The smallest units per inch that put_UnitsPerInch accepts.
    static constexpr double kMinUnitsPerInch = 0.001;

private:
    // The model whose AccessLevel answers this object's gate: the object itself from the end of
    // construction until destruction.
    IModel* m_pGateModel = nullptr;
    CModelLock m_modelLock;
    std::atomic<LONG> m_accessLevel{0};
    std::atomic<float> m_unitsPerInch{1.0f};
    std::atomic<LONG> m_dirty{0};
};
