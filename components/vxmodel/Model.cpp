#include "components/vxmodel/Model.h"

#include "components/vxmodel/MethodTrace.h"
#include "components/vxmodel/StoreMethod.h"
#include "components/vxmodel/VXModelAccess.h"

#include <cmath>

namespace
{
HRESULT DeliverLine(IModel* model, BSTR line)
{
    return static_cast<CModel*>(model)->CModel::FireLog(line);
}
} // namespace

CModel::CModel()
{
    // The sink is set before the first trace line, so that this object's clients see it.
    CMethodTrace::RegisterModel(this, DeliverLine);
    CMethodTrace trace(this, u"CModel::ctor");
    m_pGateModel = this;
}

CModel::~CModel()
{
    {
        CMethodTrace trace(this, u"CModel::~dtor");
    }
    CMethodTrace::UnregisterModel(this);
    m_pGateModel = nullptr;
}

HRESULT CModel::FinalConstruct()
{
    CMethodTrace trace(this, u"CModel::FinalConstruct");
    return S_OK;
}

void CModel::FinalRelease()
{
    CMethodTrace trace(this, u"CModel::FinalRelease");
    Close();
}

HRESULT CModel::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CModel::get_RefCount(LONG* pRefCount)
{
    CMethodTrace trace(this, u"CModel::get_RefCount");
    if (pRefCount == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CModel::get_RefCount (pRefCount)");
    }
    *pRefCount = GetRefCount();
    return S_OK;
}

HRESULT CModel::Dump()
{
    CMethodTrace trace(this, u"CModel::Dump");
    CMethodTrace::CSuspension quiet;
    // Nothing else to dump while no model file is open.
    return S_OK;
}

HRESULT CModel::Create(BSTR, eVXFileOpenMode)
{
    return E_NOTIMPL;
}

HRESULT CModel::Open(BSTR, eVXFileOpenMode)
{
    return E_NOTIMPL;
}

HRESULT CModel::Save()
{
    return E_NOTIMPL;
}

HRESULT CModel::SaveAs(BSTR)
{
    return E_NOTIMPL;
}

HRESULT CModel::Close()
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::Close");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            // No model file can be open yet: closing has nothing to release.
            trace.WriteLine(u"Closed model ok.", 2);
            return S_OK;
        });
}

HRESULT CModel::get_Root(IFamily**)
{
    return E_NOTIMPL;
}

HRESULT CModel::get_UnitsPerInch(float* pUPI)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::get_UnitsPerInch");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pUPI == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CModel::get_UnitsPerInch (pUPI)");
            }
            float upi = m_unitsPerInch.load();
            *pUPI = upi;
            if (!(upi > 0.0f))
            {
                trace.LogResult(u"Get UPI = %f.", upi, 99);
            }
            return S_OK;
        });
}

HRESULT CModel::put_UnitsPerInch(float upi)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::put_UnitsPerInch [upi = %f]", upi);
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            // Not a number and infinity are refused too: every element length is divided by this factor.
            if (!std::isfinite(upi) || static_cast<double>(upi) < kMinUnitsPerInch)
            {
                return CStoreMethod::Fail(vxErrorInvalidArgument);
            }
            m_unitsPerInch.store(upi);
            trace.LogResult(u"Set UPI = %f.", upi, 2);
            return S_OK;
        });
}

HRESULT CModel::get_FileName(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT CModel::put_FileName(BSTR)
{
    return E_NOTIMPL;
}

HRESULT CModel::SetDirty()
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::SetDirty");
    m_dirty.store(1);
    return S_OK;
}

HRESULT CModel::UnsetDirty()
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::UnsetDirty");
    m_dirty.store(0);
    return S_OK;
}

HRESULT CModel::get_Dirty(LONG* pbDirty)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::get_Dirty");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pbDirty == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CModel::get_Dirty (pbDirty)");
            }
            LONG dirty = m_dirty.load();
            *pbDirty = dirty;
            trace.LogResult(u"dirty = %d", dirty == 1 ? 1 : 0, 2);
            return S_OK;
        });
}

HRESULT CModel::get_Family(BSTR, IFamily**)
{
    return E_NOTIMPL;
}

HRESULT CModel::get_Scan(BSTR, IScan**)
{
    return E_NOTIMPL;
}

HRESULT CModel::get_Curve(BSTR, ICurve**)
{
    return E_NOTIMPL;
}

HRESULT CModel::get_Surface(BSTR, ISurface**)
{
    return E_NOTIMPL;
}

HRESULT CModel::get_ElementType(BSTR, eVXElementType*)
{
    return E_NOTIMPL;
}

HRESULT CModel::FireModelUpdate(BSTR bstrGUID, eVXElementType type, LONG bBefore, eVXUpdateType event)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::FireModelUpdate");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            trace.LogResult(u"guid = \"%s\"", bstrGUID, 1);
            trace.LogResult(u"type = %d", static_cast<int>(type), 1);
            trace.LogResult(u"before = %d", bBefore == 1 ? 1 : 0, 1);
            trace.LogResult(u"event = %d", static_cast<int>(event), 1);
            return Fire_OnModelUpdate(bstrGUID, type, bBefore, event);
        });
}

HRESULT CModel::FireProgress(BSTR bstrMessage, float percent)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::FireProgress");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            trace.LogResult(u"message = \"%s\"", bstrMessage, 1);
            trace.LogResult(u"percent = %f", percent, 1);
            return Fire_OnProgress(bstrMessage, percent);
        });
}

HRESULT CModel::FireLog(BSTR bstrLog)
{
    // No gate and no scope: a trace line fired here never causes further lines.
    try
    {
        return Fire_OnLog(bstrLog);
    }
    catch (...)
    {
        return E_FAIL;
    }
}

HRESULT CModel::FireAlignmentUpdate(LONG bDone, float fitness, LONG generation)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::FireAlignmentUpdate");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            trace.LogResult(u"done = %d", bDone == 1 ? 1 : 0, 1);
            trace.LogResult(u"fitness = %f", fitness, 1);
            trace.LogResult(u"generation = %d", static_cast<int>(generation), 1);
            return Fire_OnAlignmentUpdate(bDone, fitness, generation);
        });
}

HRESULT CModel::FireAlignmentComplete()
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::FireAlignmentComplete");
    return CStoreMethod::Run([&]() -> HRESULT { return Fire_OnAlignmentComplete(); });
}

HRESULT CModel::Export(BSTR, float)
{
    return E_NOTIMPL;
}

HRESULT CModel::CreateCheckpoint(BSTR, eVXFileOpenMode)
{
    return E_NOTIMPL;
}

HRESULT CModel::SaveCheckpoint()
{
    return E_NOTIMPL;
}

HRESULT CModel::CloseCheckpoint()
{
    return E_NOTIMPL;
}

HRESULT CModel::LockModel(LONG)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::LockModel");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            m_modelLock.Lock();
            return S_OK;
        });
}

HRESULT CModel::UnLockModel(LONG)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::UnLockModel");
    // A thread that holds no lock releases nothing.
    return m_modelLock.Unlock() ? S_OK : S_FALSE;
}

HRESULT CModel::IsModelLocked()
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::IsModelLocked");
    return CStoreMethod::Run([&]() -> HRESULT { return m_modelLock.IsHeldByOtherThread() ? S_OK : S_FALSE; });
}

HRESULT CModel::AccessKey(LONG key)
{
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            m_accessLevel.store(key == VXAccessConstant() ? kVXAccessFull : kVXAccessRead);
            return S_OK;
        });
}

HRESULT CModel::AccessLevel(LONG level)
{
    return m_accessLevel.load() < level ? S_FALSE : S_OK;
}

HRESULT CModel::Import(BSTR, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT CModel::get_VertexCount(LONG, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CModel::get_TriangleCount(LONG, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CModel::Version(ULONG*, ULONG*)
{
    return E_NOTIMPL;
}

HRESULT CModel::EnableTrace(LONG bEnable, LONG level)
{
    CMethodTrace::EnableTrace(bEnable, level);
    return S_OK;
}

HRESULT CModel::UpdateFlags()
{
    return S_OK;
}

HRESULT CModel::ExportAs(BSTR, VXFilterParms*)
{
    return E_NOTIMPL;
}
