#include "shared/system/ErrorManager.h"

#include "shared/system/Error.h"

#include <cstdarg>

namespace
{
constexpr const char* kFile = "ErrorManager";
constexpr const char* kTopic = "Internal.Error";
constexpr const char* kDefaultTopic = "Default";

// A guard's report goes through the module's error manager, often this one, and so through the
// same operations again. A report raised while this thread is already reporting is dropped, so that
// an observer or lookup that keeps failing cannot recurse without end.
thread_local bool t_reporting = false;

// Call inside catch (...).
void ReportCurrentError(int line, const char* message, EComText com, std::int32_t severity)
{
    CError* error = WrapCurrentError<CError>(kFile, line, message, com, EUnknownText::Short);
    if (t_reporting)
    {
        delete error;
        return;
    }
    t_reporting = true;
    try
    {
        error->Handle(severity, kTopic);
    }
    catch (...)
    {
        DiscardCurrentError();
    }
    t_reporting = false;
    delete error;
}
} // namespace

CErrorManager::CErrorManager()
{
    try
    {
        m_topics = new TopicIndex();
    }
    catch (...)
    {
        ReportCurrentError(__LINE__, "Error in method CErrorManager()", EComText::AppendAfterTwoBlanks,
                           eSeverityBug);
    }
}

CErrorManager::~CErrorManager() = default;

IErrorObserver* CErrorManager::GetObserver()
{
    return m_observer.load();
}

void CErrorManager::SetObserver(IErrorObserver* const& observer)
{
    m_observer.store(observer);
}

HRESULT CErrorManager::RegisterErrorTopic(const char* topic, std::uint32_t id)
{
    try
    {
        CRefPtr<CRefPtrValue<std::uint32_t>> box = new CRefPtrValue<std::uint32_t>(id);
        VALIDATE_POINTER_VX_v2(m_topics.Get(), 1);
        std::lock_guard<std::mutex> guard(m_registerGuard);
        m_topics->Put(CText(topic ? topic : kDefaultTopic), box);
        return S_OK;
    }
    catch (...)
    {
        ReportCurrentError(__LINE__, "Error in method RegisterErrorTopic()", EComText::WholeMessage,
                           eSeveritySilent);
        return E_FAIL;
    }
}

std::uint32_t CErrorManager::LookupErrorTopic(const char* topic)
{
    try
    {
        VALIDATE_POINTER_VX_v2(m_topics.Get(), 1);
        CRefPtr<CRefPtrValue<std::uint32_t>> box = m_topics->Get(CText(topic ? topic : kDefaultTopic));
        if (!box && topic)
        {
            box = m_topics->Get(CText(kDefaultTopic));
        }
        return box ? box->GetValue() : 0;
    }
    catch (...)
    {
        ReportCurrentError(__LINE__, "Error in method LookupErrorTopic()", EComText::AppendAfterTwoBlanks,
                           eSeveritySilent);
        return 0;
    }
}

HRESULT CErrorManager::HandleError(CError*& error, std::int32_t severity, const char* topic)
{
    try
    {
        const std::uint32_t id = LookupErrorTopic(topic);
        IErrorObserver* observer = m_observer.load();
        if (!observer)
        {
            return E_FAIL;
        }
        return observer->OnError(error, severity, topic, id);
    }
    catch (...)
    {
        ReportCurrentError(__LINE__, "Error in method HandleError()", EComText::WholeMessage,
                           eSeveritySilent);
        return E_FAIL;
    }
}

void CErrorManager::RaiseError(CError*, std::int32_t, std::int32_t, const char*, ...)
{
}
