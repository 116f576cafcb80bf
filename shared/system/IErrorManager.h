#pragma once

#include "compat/Export.h"
#include "compat/com/HResult.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

class CError;

// Receives every handled error of the module: the activity logger, the scan engine, the application.
class ORVELLE_API IErrorObserver
{
public:
    virtual ~IErrorObserver() = default;
    // Must accept calls from any thread.
    virtual HRESULT OnError(CError*& error, std::int32_t severity, const char* topic, std::uint32_t topicId) = 0;
};

// The one place a handled error goes: maps its topic to an id and passes it to the observer.
class ORVELLE_API IErrorManager : public virtual IRefCounted
{
public:
    virtual IErrorObserver* GetObserver() = 0;
    virtual void SetObserver(IErrorObserver* const& observer) = 0;
    virtual HRESULT RegisterErrorTopic(const char* topic, std::uint32_t id) = 0;
    // The handling code keeps ownership of the error.
    virtual HRESULT HandleError(CError*& error, std::int32_t severity, const char* topic) = 0;
    virtual void RaiseError(CError* cause, std::int32_t code, std::int32_t level, const char* format, ...) = 0;
};
