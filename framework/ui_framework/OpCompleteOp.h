#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/Op.h"
#include "framework/ui_framework/ProducerConsumer.h"

#include <memory>
#include <mutex>

class IOpRunner;

// The runner's background removal: runs on its own thread and removes, one after the other, the
// finished ops the runner hands it, so that no completing thread waits for its own removal. An
// empty item ends the loop.
class ORVELLE_API COpCompleteOp : public virtual COp
{
public:
    static constexpr std::int32_t kId = 4620;
    static constexpr const char* kName = "Op Complete Operation";

    // Holds a reference to the runner until it is cancelled.
    explicit COpCompleteOp(IOpRunner* runner);
    ~COpCompleteOp() override;

    // Queues the op for removal; a null op ends the removal loop once the ops before it are removed.
    void AddOp(IOp* op);
    // The removal loop.
    HRESULT RunImp() override;
    // Gives the runner back, drops what is queued and ends the loop.
    HRESULT Cancel(std::int32_t waitMs) override;

private:
    CRefPtr<IOpRunner> Runner();

    std::mutex m_runnerGuard;
    CRefPtr<IOpRunner> m_runner;
    // Null when it could not be made; the loop then fails at once.
    std::unique_ptr<CProducerConsumer<IOp>> m_queue;
};
