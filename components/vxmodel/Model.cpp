#include "components/vxmodel/Model.h"

#include "compat/com/ComBstr.h"
#include "components/vxmodel/CTea.h"
#include "components/vxmodel/MethodTrace.h"
#include "components/vxmodel/StoreMethod.h"
#include "components/vxmodel/StoreSecrets.h"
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
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            // Nothing else to dump while no model file is open.
            HRESULT hr = m_pArchiveModel != nullptr ? m_pArchiveModel->Dump() : S_OK;
            if (SUCCEEDED(hr) && m_pRootFamily != nullptr)
            {
                hr = m_pRootFamily->Dump();
            }
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

HRESULT CModel::get_Root(IFamily** ppRoot)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::get_Root");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (ppRoot == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CModel::get_Root (ppRoot)");
            }
            *ppRoot = nullptr;
            if (m_pRootFamily == nullptr)
            {
                return CStoreMethod::Fail(vxErrorUnexpected);
            }
            *ppRoot = m_pRootFamily;
            (*ppRoot)->AddRef();
            trace.LogResult(u"Root ptr = {%x}.", static_cast<const void*>(*ppRoot), 2);
            CComBSTR guid;
            HRESULT hr = m_pRootFamily->get_GUID(&guid);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            trace.LogResult(u"Root GUID = \"%s\".", guid, 2);
            return S_OK;
        });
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

HRESULT CModel::get_FileName(BSTR* pbstrFileName)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::get_FileName");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pbstrFileName == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CModel::get_FileName (pbstrFileName)");
            }
            *pbstrFileName = SysAllocStringLen(m_fileName.data(), static_cast<UINT>(m_fileName.size()));
            if (*pbstrFileName == nullptr)
            {
                return CStoreMethod::Fail(vxErrorOutOfMemory);
            }
            trace.LogResult(u"Get filename = \"%s\".", *pbstrFileName, 2);
            return S_OK;
        });
}

HRESULT CModel::put_FileName(BSTR bstrFileName)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::put_FileName [filename = \"%s\"", bstrFileName);
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            // A null name is the empty name.
            const std::u16string_view name(bstrFileName != nullptr ? bstrFileName : u"",
                                           SysStringLen(bstrFileName));
            if (name.size() > kMaxFileName)
            {
                trace.LogResult(u"Warning : File name too long (%d).", static_cast<int>(name.size()), 99);
            }
            HRESULT hr = CStoreMethod::Allocate([&] { m_fileName = name.substr(0, kMaxFileName); });
            if (FAILED(hr))
            {
                return hr;
            }
            trace.LogResult(u"Set filename = \"%s\".", m_fileName.c_str(), 2);
            return S_OK;
        });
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

HRESULT CModel::get_VertexCount(LONG bAttachedOnly, LONG* pnCount)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::get_VertexCount");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pnCount == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CModel::get_VertexCount (pnCount)");
            }
            return CountOf(trace, bAttachedOnly, pnCount, false);
        });
}

HRESULT CModel::get_TriangleCount(LONG bAttachedOnly, LONG* pnCount)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::get_TriangleCount");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pnCount == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CModel::get_TriangleCount (pnCount)");
            }
            return CountOf(trace, bAttachedOnly, pnCount, true);
        });
}

HRESULT CModel::CountOf(CMethodTrace& trace, LONG bAttachedOnly, LONG* pnCount, bool triangles)
{
    if (m_pRootFamily == nullptr)
    {
        return CStoreMethod::Fail(vxErrorUnexpected);
    }
    HRESULT hr = triangles ? m_pRootFamily->get_TriangleCount(bAttachedOnly, pnCount)
                           : m_pRootFamily->get_VertexCount(bAttachedOnly, pnCount);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    static constexpr const OLECHAR* kLines[2][2] = {
        {u"Model total vertex count = %d.", u"Model attached vertex count = %d."},
        {u"Model total triangle count = %d.", u"Model attached triangle count = %d."}};
    trace.LogResult(kLines[triangles ? 1 : 0][bAttachedOnly != 0 ? 1 : 0], static_cast<int>(*pnCount), 2);
    return S_OK;
}

HRESULT CModel::Version(ULONG* pMajor, ULONG* pMinor)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::Version");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pMajor == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CModel::Version (pMajor)");
            }
            if (pMinor == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CModel::Version (pMinor)");
            }
            if (m_pRootFamily == nullptr)
            {
                return CStoreMethod::Fail(vxErrorUnexpected);
            }
            ULONG origMajor = 0, origMinor = 0, major = 0, minor = 0, e1 = 0, e2 = 0;
            HRESULT hr = m_pRootFamily->GetVersion(&origMajor, &origMinor, &major, &minor);
            if (SUCCEEDED(hr))
            {
                hr = m_pRootFamily->GetEncryptionValues(&e1, &e2);
            }
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            const std::uint32_t enciphered[2] = {e1, e2};
            std::uint32_t deciphered[2] = {};
            CTea().Decipher(enciphered, deciphered);
            const auto defaults = StoreSecrets().encryptionValues;
            const bool formatOne = major == 1 && minor == 0 && e1 == defaults[0] && e2 == defaults[1];
            // The totals are those of the file as last opened or saved: elements added or removed since
            // are not yet in any file, and say nothing about whether the file is the store's own.
            const bool totalsAgree = !m_totalsRecorded || (deciphered[0] == m_recordedTotals[0] &&
                                                           deciphered[1] == m_recordedTotals[1]);
            if (!formatOne && !totalsAgree)
            {
                return CStoreMethod::Fail(vxErrorUnsupportedFile);
            }
            *pMajor = major;
            *pMinor = minor;
            trace.LogResult(u"Major version = %d.", static_cast<int>(major), 2);
            trace.LogResult(u"Minor version = %d.", static_cast<int>(minor), 2);
            trace.LogResult(u"Create version = %d.", static_cast<int>(origMajor), 2);
            return origMajor == 1 ? S_FALSE : S_OK;
        });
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
