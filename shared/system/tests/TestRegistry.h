#pragma once

// Makes a real object registry with an error manager the module's current registry for a test, and
// records every error the manager passes to its observer.

#include "shared/system/Error.h"
#include "shared/system/ErrorManager.h"
#include "shared/system/IErrorManager.h"
#include "shared/system/System.h"
#include "shared/system/SystemHelpers.h"

#include <mutex>
#include <string>
#include <vector>

struct SHandledError
{
    std::string message;
    std::string key;
    std::string file;
    std::string innerMessage;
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
        record.severity = severity;
        record.topic = topic ? topic : "";
        record.code = error->GetCode();
        record.level = error->GetLevel();
        record.address = error;
        std::lock_guard<std::mutex> guard(m_lock);
        m_handled.push_back(record);
        return S_OK;
    }

    std::vector<SHandledError> Handled() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_handled;
    }

private:
    mutable std::mutex m_lock;
    std::vector<SHandledError> m_handled;
};

class CScopedTestRegistry
{
public:
    explicit CScopedTestRegistry(bool withErrorManager = true)
    {
        if (withErrorManager)
        {
            CRefPtr<CErrorManager> manager = new CErrorManager();
            manager->SetObserver(&m_observer);
            m_system->SetErrorManager(manager.Get());
        }
        SystemSetCurrentRegistry(m_system.Get());
    }
    CScopedTestRegistry(const CScopedTestRegistry&) = delete;
    CScopedTestRegistry& operator=(const CScopedTestRegistry&) = delete;
    ~CScopedTestRegistry()
    {
        SystemSetCurrentRegistry(nullptr);
        if (CRefPtr<IErrorManager> manager = m_system->GetErrorManager())
        {
            manager->SetObserver(nullptr);
        }
    }

    ISystem& System() { return *m_system; }
    std::vector<SHandledError> Handled() const { return m_observer.Handled(); }

private:
    CRecordingErrorObserver m_observer;
    CRefPtr<CSystem> m_system = new CSystem();
};
