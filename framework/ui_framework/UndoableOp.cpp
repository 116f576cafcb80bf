#include "framework/ui_framework/UndoableOp.h"

#include "shared/platform/IPlatformFactory.h"
#include "shared/platform/IPlatformThread.h"
#include "shared/system/Error.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <utility>

namespace
{
constexpr const char* kFile = "UndoableOp";

std::uint32_t UndoThreadEntry(void* argument)
{
    return static_cast<std::uint32_t>(CUndoableOp::UndoThreadProc(static_cast<CUndoableOp*>(argument)));
}

void ReportUndoFailure(int line, const char* message, EComText com)
{
    CError::HandleAndDelete(WrapCurrentError<CError>(kFile, line, message, com, EUnknownText::Short),
                            eSeveritySilent, "Logic.Undo");
}
} // namespace

CUndoableOp::~CUndoableOp() = default;

void CUndoableOp::ReplaceUndoThread(CRefPtr<IPlatformThread> thread)
{
    {
        std::lock_guard<std::mutex> lock(m_guard);
        std::swap(m_undoThread, thread);
    }
    // The thread replaced is given back here, outside the guard.
}

HRESULT CUndoableOp::Undo(bool asynchronous)
{
    try
    {
        if (CRefPtr<IDebugOutput> debugOutput = SystemGetDebugOutput())
        {
            const char* name = GetName();
            debugOutput->RecordComment("Logic.Undo", "Undoing Op: %s.", (name && *name) ? name : "Anonymous");
        }
        if (!asynchronous)
        {
            return UndoNow();
        }
        CRefPtr<IPlatformFactory> factory = SystemGetPlatformFactory();
        if (!factory)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__,
                                   "Unable to retrieve a Platform Factory from the System.");
        }
        CRefPtr<IPlatformThread> thread(factory->CreateThread());
        ReplaceUndoThread(thread);
        VALIDATE_POINTER_VX_v2(thread.Get(), 1);
        thread->SetName(GetName());
        AddRef();
        try
        {
            thread->Start(&UndoThreadEntry, static_cast<void*>(this));
        }
        catch (...)
        {
            Release();
            throw;
        }
        return S_OK;
    }
    catch (...)
    {
        ReportUndoFailure(__LINE__, "CUndoableOp unable to perform an undo request.",
                          EComText::AppendAfterTwoBlanks);
        ReplaceUndoThread(nullptr);
        return E_FAIL;
    }
}

HRESULT CUndoableOp::UndoNow()
{
    try
    {
        const HRESULT result = UndoImp();
        if (SUCCEEDED(result))
        {
            if (IOpObserver* observer = GetObserver())
            {
                CRefPtr<IOpObserver> held = CRefPtr<IOpObserver>::FromBorrowed(observer);
                held->OnOpUndone(this, GetOutput());
            }
        }
        return result;
    }
    catch (...)
    {
        ReportUndoFailure(__LINE__, "CUndoableOp unable to handle undo request.", EComText::WholeMessage);
        return E_FAIL;
    }
}

std::int32_t CUndoableOp::UndoThreadProc(CUndoableOp* op)
{
    if (!op)
    {
        return -1;
    }
    try
    {
        VALIDATE_POINTER_VX_v2(op, 1);
        // Adopts the reference Undo took: the op lives until its undo step has returned.
        CRefPtr<CUndoableOp> undoReference(op);
        return op->UndoNow();
    }
    catch (...)
    {
        ReportUndoFailure(__LINE__, "CUndoableOp unable to execute its undo method in a separate thread.",
                          EComText::WholeMessage);
        return E_FAIL;
    }
}

std::string CUndoableOp::GetUndoDescriptor()
{
    std::lock_guard<std::mutex> lock(m_guard);
    return m_undoDescriptor;
}

void CUndoableOp::SetUndoDescriptor(const char* descriptor)
{
    std::lock_guard<std::mutex> lock(m_guard);
    m_undoDescriptor = descriptor ? descriptor : "";
}
