#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/ComPtr.h"
#include "compat/com/ConnectionPointContainerImpl.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/CSharedTopology.h"
#include "components/vxmodel/IArchiveModel.h"
#include "components/vxmodel/IErrorImpl.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/IModel.h"
#include "components/vxmodel/ModelLock.h"
#include "components/vxmodel/Proxy_IModelEvents.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CMethodTrace;

// The Model object: the entry point of the model store. An ordinary model works on a working file
// beside its model file ("<model>~<n>", made by Create, copied by Open, deleted by Close); Save and
// SaveAs write the model file anew through a save file in the same folder that replaces it only once
// the whole write succeeded. A checkpoint model (CreateCheckpoint) works on its named file directly
// and never deletes it.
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

    // Element lookup by GUID (ModelLookup.cpp), walking the tree below pSearchFamily in the order
    // its children were added: FindFamily compares the families below it (not the family itself),
    // the others the scans, curves or surfaces of it and of every family below it. S_OK with the
    // element AddRef'd, S_FALSE when none has the GUID, or the failure of a call the walk made.
    HRESULT FindFamily(IFamily* pSearchFamily, BSTR bstrGUID, IFamily** ppFamily);
    HRESULT FindScan(IFamily* pSearchFamily, BSTR bstrGUID, IScan** ppScan);
    HRESULT FindCurve(IFamily* pSearchFamily, BSTR bstrGUID, ICurve** ppCurve);
    HRESULT FindSurface(IFamily* pSearchFamily, BSTR bstrGUID, ISurface** ppSurface);

    // Import (ModelImport.cpp) and export (ModelExport.cpp).
    HRESULT _Import(BSTR bstrFileName, BSTR* pbstrGUID);
    HRESULT _UpdateImportedGUIDs(IFamily* pFamily);
    HRESULT _UpdateImportedTextures(IFamily* pFamily, BSTR bstrImportedFile);
    HRESULT _ExportAs(BSTR bstrFileName, VXFilterParms* pParms);
    HRESULT _ExportFilterFamily(IFamily* pFamily, VXFilterParms* pParms);

private:
    // The open model's root family with a reference of its own, or null while none is open.
    CComPtr<IFamily> OpenRootFamily();
    template <class I>
    HRESULT FindChild(IFamily* pSearchFamily, BSTR bstrGUID, I** ppElement, const OLECHAR* nullLine);
    template <class I, class Search>
    HRESULT LookUp(const OLECHAR* const (&texts)[5], BSTR bstrGUID, I** ppElement, bool rootToo,
                   Search search);
    // Adds the copy of the source root's family at `position`; pFlags receives its seven carried flags.
    HRESULT _ImportFamily(IFamily* pSourceRoot, LONG position, LONG* pFlags);
    HRESULT _ReadImportedFamily(IFamily* pFamily);
    template <class I>
    HRESULT _RenewImportedChild(IFamily* pParent, I* pChild, const eVXUpdateType* pEvents,
                                std::size_t nEvents);

public:
    // The smallest units per inch that put_UnitsPerInch accepts.
    static constexpr double kMinUnitsPerInch = 0.001;
    // The longest model file name kept by put_FileName.
    static constexpr std::size_t kMaxFileName = 255;

    // A second Model object made in-process for the store's own copies (save, import, export). It
    // holds the full access level when `pClient` does.
    static HRESULT CreatePrivateModel(IModel* pClient, IModel** ppModel);

    // Working and save files beside `bstrFileName` that no live model holds: left by a run that ended
    // without Close. A leftover working file is a model file of its own: open it to recover its work.
    static std::vector<std::u16string> LeftoverWorkingFiles(BSTR bstrFileName);
    // Removes them: all of them with `bAll`, else those older than the model file, which a later save
    // has superseded (Create and Open do this for their model file). Answers how many were removed.
    static LONG RemoveLeftoverWorkingFiles(BSTR bstrFileName, LONG bAll);

    // The loaded topology of this model's scans and surfaces: one per model, so that two models processed
    // at once never share it. Close marks it as nobody's.
    CSharedTopology& Topology() { return m_topology; }

    // The inner operations of the life cycle.
    HRESULT _Create(BSTR fileName, eVXFileOpenMode openmode);
    HRESULT _Open(BSTR fileName, eVXFileOpenMode openmode);
    HRESULT _Close();
    HRESULT _Save();
    HRESULT _SaveAs(BSTR fileName);
    HRESULT _GetFileName(BSTR* pbstrFileName);
    HRESULT _GetTempFileName(BSTR fileName, BSTR* pbstrTempName, bool backup);

private:
    // Close's steps, in the scope of the method that runs them (Close, Create, Open, CreateCheckpoint).
    HRESULT CloseModel(CMethodTrace& trace);
    // The root's validity before a close, traced with `valid` or `invalid`; only a failing call stops.
    HRESULT TraceRootBeforeClose(CMethodTrace& trace, const OLECHAR* valid, const OLECHAR* invalid);
    // The shared steps of Create and Open: close, name, working file, archive and root, signature test.
    HRESULT StartOnWorkingFile(CMethodTrace& trace, BSTR bstrFileName, eVXFileOpenMode openmode, bool create);
    // Removes the model file's leftovers that a later save superseded and reports the others.
    void TidyLeftovers(CMethodTrace& trace, const std::u16string& modelFile);
    // The root's GUID against its signature: vxErrorUnsupportedFile when they disagree; with
    // `signatureRequired` a root without a signature gives vxErrorInvalidGUID.
    HRESULT CheckRootSignature(CMethodTrace& trace, bool signatureRequired);
    // The last step of the life-cycle methods: the root's validity, traced with `valid` (formatted with
    // `fileName` when given) or `invalid`.
    HRESULT FinishWithRootCheck(CMethodTrace& trace, const OLECHAR* valid, const OLECHAR* invalid,
                                const OLECHAR* fileName = nullptr);
    HRESULT MakeArchiveAndRoot(CMethodTrace& trace, BSTR fileName, eVXFileOpenMode openmode, bool create);
    // The two totals that a save enciphers: all vertices + attached triangles, attached vertices + all
    // triangles.
    HRESULT CountTotals(std::array<std::uint32_t, 2>& totals);
    // Writes a whole copy of the model to `fileName` through a checkpoint model.
    HRESULT WriteCopy(BSTR fileName);
    // The root's vertex or triangle count, traced.
    HRESULT CountOf(CMethodTrace& trace, LONG bAttachedOnly, LONG* pnCount, bool triangles);

    // The model whose AccessLevel answers this object's gate: the object itself from the end of
    // construction until destruction.
    IModel* m_pGateModel = nullptr;
    CModelLock m_modelLock;
    std::atomic<LONG> m_accessLevel{0};
    std::atomic<float> m_unitsPerInch{1.0f};
    std::atomic<LONG> m_dirty{0};
    std::u16string m_fileName;
    CComPtr<IArchiveModel> m_pArchiveModel;
    CComPtr<IFamily> m_pRootFamily;
    // The working file this object made and deletes on Close; empty for a checkpoint model, whose file
    // is the client's.
    std::u16string m_workingFile;
    // The totals of the model as last opened or saved, against which Version checks the root's
    // encryption values; not recorded for a model that was created and never saved.
    std::array<std::uint32_t, 2> m_recordedTotals{};
    bool m_totalsRecorded = false;
    CSharedTopology m_topology;
};
