#pragma once

// Makes a real object registry with an error manager the module's current registry for a test, and
// records every error the manager passes to its observer.

#include "shared/system/Error.h"
#include "shared/system/ErrorManager.h"
#include "shared/system/IErrorManager.h"
#include "shared/system/System.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/tests/RaisedError.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct SHandledError
{
    std::string message;
    std::string key;
    std::string file;
    std::string innerMessage;
    std::string rootMessage;
    // The message of each error of the chain, outermost first.
    std::vector<std::string> chain;
    // The key of each error of the chain, outermost first.
    std::vector<std::string> keys;
    std::int32_t severity = 0;
    std::string topic;
    std::int32_t code = 0;
    std::int32_t level = 0;
    const CError* address = nullptr;
};

class CRecordingErrorObserver : public IErrorObserver
{
public:
    HRESULT OnError(CError*& error, std::int32_t severity, const char* topic, std::uint32_t) override
    {
        SHandledError record;
        record.message = error->GetMessage();
        record.key = error->GetKey();
        record.file = error->GetFile() ? error->GetFile() : "";
        record.innerMessage = error->GetInnerError() ? error->GetInnerError()->GetMessage() : "";
        record.rootMessage = error->GetRootCause()->GetMessage();
        record.chain = MessageChain(error);
        record.keys = KeyChain(error);
        record.severity = severity;
        record.topic = topic ? topic : "";
        record.code = error->GetCode();
        record.level = error->GetLevel();
        record.address = error;
        std::lock_guard<std::mutex> guard(m_lock);
        m_handled.push_back(record);
        m_changed.notify_all();
        return S_OK;
    }

    std::vector<SHandledError> Handled() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_handled;
    }

    // The first record whose outermost message is the given text; an empty record when none.
    SHandledError Find(const std::string& message) const
    {
        for (const SHandledError& record : Handled())
        {
            if (record.message == message)
            {
                return record;
            }
        }
        return {};
    }

    // The first error handled under the topic, waiting at most timeoutMs for one reported by another
    // thread.
    bool WaitForTopic(const std::string& topic, SHandledError& found, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&]
                                  {
                                      for (const SHandledError& handled : m_handled)
                                      {
                                          if (handled.topic == topic)
                                          {
                                              found = handled;
                                              return true;
                                          }
                                      }
                                      return false;
                                  });
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<SHandledError> m_handled;
};

// The registry is not initialised: it holds the process-wide platform factory and the error manager
// given here, and no other service until a test sets one.
class CScopedTestRegistry
{
public:
    // A new error manager reporting to the recording observer; without one, handled errors go nowhere.
    explicit CScopedTestRegistry(bool withErrorManager = true)
    {
        if (withErrorManager)
        {
            m_ownManager = new CErrorManager();
            m_ownManager->SetObserver(&m_observer);
            m_system->SetErrorManager(m_ownManager.Get());
        }
        SystemSetCurrentRegistry(m_system.Get());
    }
    // Hands out the given error manager as it is, its observer untouched: for tests of a manager
    // whose own reports travel through the module's registry back to it.
    explicit CScopedTestRegistry(IErrorManager* manager)
    {
        m_system->SetErrorManager(manager);
        SystemSetCurrentRegistry(m_system.Get());
    }
    CScopedTestRegistry(const CScopedTestRegistry&) = delete;
    CScopedTestRegistry& operator=(const CScopedTestRegistry&) = delete;
    ~CScopedTestRegistry()
    {
        SystemSetCurrentRegistry(nullptr);
        if (m_ownManager)
        {
            m_ownManager->SetObserver(nullptr);
        }
    }

    ISystem& System() { return *m_system; }
    CRecordingErrorObserver& Errors() { return m_observer; }
    std::vector<SHandledError> Handled() const { return m_observer.Handled(); }

private:
    CRecordingErrorObserver m_observer;
    CRefPtr<CSystem> m_system = new CSystem();
    CRefPtr<CErrorManager> m_ownManager;
};
