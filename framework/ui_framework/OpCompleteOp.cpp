#include "framework/ui_framework/OpCompleteOp.h"

#include "framework/ui_framework/IOpRunner.h"
#include "shared/system/Error.h"

#include <thread>
#include <utility>

namespace
{
constexpr const char* kFile = "OpCompleteOp";
}

COpCompleteOp::COpCompleteOp(IOpRunner* runner) : CRefIdentifiable(kId, kName)
{
    try
    {
        m_runner = CRefPtr<IOpRunner>::FromBorrowed(runner);
        m_queue = std::make_unique<CProducerConsumer<IOp>>();
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(kFile, __LINE__,
                                                      "Failed in method COpCompleteOp::COpCompleteOp",
                                                      EComText::AppendAfterTwoBlanks, EUnknownText::Short));
    }
}

COpCompleteOp::~COpCompleteOp() = default;

void COpCompleteOp::AddOp(IOp* op)
{
    if (m_queue)
    {
        m_queue->Produce(CRefPtr<IOp>::FromBorrowed(op));
    }
}

HRESULT COpCompleteOp::RunImp()
{
    try
    {
        SetRunning(true);
        if (!m_queue)
        {
            return E_FAIL;
        }
        CRefPtr<IOp> item = m_queue->Consume();
        while (item)
        {
            if (CRefPtr<IOpRunner> runner = Runner())
            {
                runner->RemoveOp(item.Get());
            }
            // The queue's reference is the last one of many finished ops: let it go before waiting.
            item = nullptr;
            item = m_queue->Consume();
            if (!IsRunning())
            {
                break;
            }
        }
        SetRunning(false);
        return S_OK;
    }
    catch (...)
    {
        CError::HandleAndDelete(WrapCurrentError<CError>(
                                    kFile, __LINE__,
                                    "Op Complete Operation unable to remove an operation from the op runner.",
                                    EComText::WholeMessage, EUnknownText::Short),
                                eSeveritySilent, "Logic.Op");
        return E_FAIL;
    }
}

HRESULT COpCompleteOp::Cancel(std::int32_t waitMs)
{
    CRefPtr<IOpRunner> runner;
    {
        std::lock_guard<std::mutex> lock(m_runnerGuard);
        runner = std::move(m_runner);
    }
    runner = nullptr;
    if (IsRunning() && m_queue)
    {
        m_queue->Clear();
        m_queue->Produce(CRefPtr<IOp>());
        std::this_thread::yield();
        m_queue->Stop();
    }
    if (IsRunning())
    {
        COp::Cancel(waitMs);
    }
    SetRunning(false);
    return S_OK;
}

CRefPtr<IOpRunner> COpCompleteOp::Runner()
{
    std::lock_guard<std::mutex> lock(m_runnerGuard);
    return m_runner;
}
