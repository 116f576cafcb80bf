#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/NonSyncEvt.h"
#include "shared/system/BasicText.h"

#include <cstdint>

// A progress or status message for the progress panel and the studio bars. Posters set the public
// members after construction. The debug output never records it.
class ORVELLE_API CProgressEvt : public CNonSyncEvt
{
public:
    static constexpr std::int32_t kId = 5;
    static constexpr const char* kName = "Progress Event";

    // A null text leaves the message empty.
    explicit CProgressEvt(const char* text = nullptr);
    ~CProgressEvt() override = default;

    // Never null: empty texts read as "".
    virtual const char* GetTitle();
    virtual const char* GetMessage();
    virtual const char* GetDescription();

    // The progress panel's window title.
    CBasicText Title;
    // The status text, shown when ShowMessage is set.
    CBasicText Message;
    // The progress panel's description line.
    CBasicText Description;
    // Passed with the message to a studio bar's status text unless UseTextFlag is set.
    std::int32_t TextParam1 = 1;
    std::int32_t TextParam2 = 1;
    // When set, a studio bar shows the message with TextFlag instead of the two parameters.
    bool UseTextFlag = false;
    bool TextFlag = true;
    // Progress in percent; -1 when no percentage is known.
    std::int32_t Percent = 0;
    bool ShowMessage = true;
    // Receivers show Percent only when set.
    bool ShowPercent = false;
    // The studio bars skip the event when set.
    bool Ignore = false;
};
