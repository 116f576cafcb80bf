#include "framework/ui_framework/ProgressEvt.h"

CProgressEvt::CProgressEvt(const char* text) : CRefIdentifiable(kId, kName), CNonSyncEvt(kId, kName)
{
    if (text)
    {
        Message.SetText(text);
    }
}

const char* CProgressEvt::GetTitle()
{
    return Title.GetText();
}

const char* CProgressEvt::GetMessage()
{
    return Message.GetText();
}

const char* CProgressEvt::GetDescription()
{
    return Description.GetText();
}
