#pragma once

// A stand-in object registry for the platform tests: it holds the module's platform factory and
// an error manager that records every handled error, so tests can see what reached it.

#include "framework/ui_framework/IOpRunner.h"
#include "framework/ui_framework/IUIController.h"
#include "framework/ui_framework/RefIdentifiable.h"
#include "shared/imaging/IImageManager.h"
#include "shared/platform/IPathManager.h"
#include "shared/platform/IPlatformFileManager.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/Error.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/IErrorManager.h"
#include "shared/system/ISettingsManager.h"
#include "shared/system/ISystem.h"
#include "shared/system/SystemHelpers.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

struct HandledError
{
    std::int32_t severity;
    std::string topic;
    std::string message;
    std::string rootMessage;
    std::string key;
};

class CTestErrorManager : public CRefCounted, public IErrorManager
{
public:
    IErrorObserver* GetObserver() override { return nullptr; }
    void SetObserver(IErrorObserver* const&) override {}
    HRESULT RegisterErrorTopic(const char*, std::uint32_t) override { return S_OK; }
    HRESULT HandleError(CError*& error, std::int32_t severity, const char* topic) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_handled.push_back(HandledError{severity, topic ? topic : "", error->GetMessage(),
                                         error->GetRootCause()->GetMessage(), error->GetKey()});
        m_changed.notify_all();
        return S_OK;
    }
    void RaiseError(CError*, std::int32_t, std::int32_t, const char*, ...) override {}

    // The first error handled under the topic, waiting for it at most timeoutMs.
    bool WaitForTopic(const std::string& topic, HandledError& found, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&]
                                  {
                                      for (const HandledError& handled : m_handled)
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
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<HandledError> m_handled;
};

class CTestRegistry : public CRefIdentifiable, public ISystem
{
public:
    CTestRegistry() : CRefIdentifiable(4612, "System"), m_errors(new CTestErrorManager())
    {
        m_factory = CPlatformFactory::GetSingleton();
    }

    CTestErrorManager& Errors() { return *m_errors; }

    void Initialize() override {}
    HRESULT RegisterObject(std::int32_t, const char*, IAllocator*, bool) override { return E_NOTIMPL; }
    HRESULT RegisterObject(IRefIdentifiable*, IAllocator*, bool) override { return E_NOTIMPL; }
    HRESULT UnregisterObject(std::int32_t, const char*) override { return E_NOTIMPL; }
    HRESULT UnregisterObject(IIdentity*) override { return E_NOTIMPL; }
    IRefIdentifiable* GetObject(std::int32_t, const char*) override { return nullptr; }
    IRefIdentifiable* GetObject(const IIdentity*) override { return nullptr; }
    IOp* GetOp(std::int32_t, const char*) override { return nullptr; }
    void SetApp(IApp*) override {}
    IApp* GetApp() override { return nullptr; }
    void SetUIController(IUIController*) override {}
    CRefPtr<IUIController> GetUIController() override { return {}; }
    void SetOpRunner(IOpRunner*) override {}
    CRefPtr<IOpRunner> GetOpRunner() override { return {}; }
    void SetPlatformFactory(IPlatformFactory*) override {}
    CRefPtr<IPlatformFactory> GetPlatformFactory() override { return m_factory; }
    void SetErrorManager(IErrorManager*) override {}
    CRefPtr<IErrorManager> GetErrorManager() override { return CRefPtr<IErrorManager>(m_errors); }
    void SetPathManager(IPathManager*) override {}
    CRefPtr<IPathManager> GetPathManager() override { return {}; }
    void SetSettingsManager(ISettingsManager*) override {}
    CRefPtr<ISettingsManager> GetSettingsManager() override { return {}; }
    void SetFileManager(IPlatformFileManager*) override {}
    CRefPtr<IPlatformFileManager> GetFileManager() override { return {}; }
    void SetDebugOutput(IDebugOutput*) override {}
    CRefPtr<IDebugOutput> GetDebugOutput() override { return {}; }
    void SetImageManager(IImageManager*) override {}
    CRefPtr<IImageManager> GetImageManager() override { return {}; }

private:
    CRefPtr<IPlatformFactory> m_factory;
    CRefPtr<CTestErrorManager> m_errors;
};

// Makes a test registry the module's current one for the scope of a test.
class CCurrentTestRegistry
{
public:
    CCurrentTestRegistry() : m_registry(new CTestRegistry()) { SystemSetCurrentRegistry(m_registry.Get()); }
    CCurrentTestRegistry(const CCurrentTestRegistry&) = delete;
    CCurrentTestRegistry& operator=(const CCurrentTestRegistry&) = delete;
    ~CCurrentTestRegistry() { SystemSetCurrentRegistry(nullptr); }

    CTestErrorManager& Errors() { return m_registry->Errors(); }

private:
    CRefPtr<CTestRegistry> m_registry;
};
