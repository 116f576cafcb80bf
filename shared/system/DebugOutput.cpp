#include "shared/system/DebugOutput.h"

#include "framework/ui_framework/IEvent.h"
#include "framework/ui_framework/IState.h"
#include "framework/ui_framework/NonRecordableOp.h"
#include "framework/ui_framework/ProgressEvt.h"
#include "shared/system/IDebugOutputListener.h"

#include <cstdio>
#include <string>

namespace
{
constexpr const char* kFile = "DebugOutput";

// Cuts the text at kBufferSize - 1 characters; nothing touches the heap.
void FormatInto(char (&text)[CDebugOutput::kBufferSize], const char* format, va_list args)
{
    text[0] = '\0';
    std::vsnprintf(text, sizeof text, format, args);
}

CDebugOutputError* ListenerFailure(int line, const std::string& message)
{
    return WrapCurrentError<CDebugOutputError>(kFile, line, message.c_str(), EComText::AppendAfterTwoBlanks,
                                               EUnknownText::Long);
}

void ReportListenerFailure(int line, const char* message)
{
    CError::HandleAndDelete(
        WrapCurrentError<CError>(kFile, line, message, EComText::AppendAfterTwoBlanks, EUnknownText::Short),
        eSeverityBug, "Internal.Log");
}

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

using TNamedRecord = void (IDebugOutputListener::*)(const char* name, const char* text);

// One of the named text records. The listener's failure comes back rather than being raised, so that
// the caller ends its argument list first; `what` says which record it was.
CDebugOutputError* SendNamedRecord(IDebugOutputListener* listener, TNamedRecord record, const char* name,
                                   const char* what, const char* format, va_list args)
{
    if (!format || !listener)
    {
        return nullptr;
    }
    char text[CDebugOutput::kBufferSize];
    FormatInto(text, format, args);
    try
    {
        (listener->*record)(name, text);
        return nullptr;
    }
    catch (...)
    {
        return ListenerFailure(__LINE__, FormatText("Attempted to record %s \"%s\"", what, OrEmpty(name)));
    }
}
} // namespace

void CDebugOutput::Output(std::uint32_t value, const char* format, ...)
{
    IDebugOutputListener* listener = m_listener;
    if (!format || !listener)
    {
        return;
    }
    char text[kBufferSize];
    va_list args;
    va_start(args, format);
    FormatInto(text, format, args);
    va_end(args);
    try
    {
        listener->OnOutput(value, text);
    }
    catch (...)
    {
        throw ListenerFailure(
            __LINE__,
            "Tried to create formatted text and send to a listenerin method CDebugOutput::Output()");
    }
}

void CDebugOutput::SetListener(IDebugOutputListener* listener)
{
    m_listener = listener;
}

void CDebugOutput::RecordAction(const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CDebugOutputError* failure = SendNamedRecord(m_listener, &IDebugOutputListener::OnRecordAction, name,
                                                 "an action with name", format, args);
    va_end(args);
    if (failure)
    {
        throw failure;
    }
}

void CDebugOutput::RecordCheckpoint(const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CDebugOutputError* failure = SendNamedRecord(m_listener, &IDebugOutputListener::OnRecordCheckpoint, name,
                                                 "a checkpoint with name", format, args);
    va_end(args);
    if (failure)
    {
        throw failure;
    }
}

void CDebugOutput::RecordComment(const char* area, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CDebugOutputError* failure = SendNamedRecord(m_listener, &IDebugOutputListener::OnRecordComment, area,
                                                 "a comment for area", format, args);
    va_end(args);
    if (failure)
    {
        throw failure;
    }
}

void CDebugOutput::RecordOp(IOp* op)
{
    IDebugOutputListener* listener = m_listener;
    // The listener reads the op's identity: a missing op has nothing to record.
    if (!listener || !op)
    {
        return;
    }
    try
    {
        if (dynamic_cast<CNonRecordableOp*>(op))
        {
            return;
        }
        listener->OnRecordOp(op);
    }
    catch (...)
    {
        ReportListenerFailure(__LINE__, "Error in method CDebugOutput::RecordOp()");
    }
}

void CDebugOutput::RecordEvent(IEvent* event)
{
    IDebugOutputListener* listener = m_listener;
    if (!listener || !event)
    {
        return;
    }
    try
    {
        if (dynamic_cast<CProgressEvt*>(event))
        {
            return;
        }
        listener->OnRecordEvent(event);
    }
    catch (...)
    {
        ReportListenerFailure(__LINE__, "Error in method CDebugOutput::RecordEvent()");
    }
}

void CDebugOutput::RecordStateChange(IState* left, IState* entered)
{
    IDebugOutputListener* listener = m_listener;
    if (!listener)
    {
        return;
    }
    try
    {
        listener->OnRecordStateChange(left, entered);
    }
    catch (...)
    {
        ReportListenerFailure(__LINE__, "Error in method CDebugOutput::RecordStateChange()");
    }
}
