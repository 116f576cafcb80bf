#pragma once

#include "device/controllers/IScannerUserPrompt.h"

#include <string>

// The process's scanner prompt. Without one installed every question is answered no and every
// notice goes to the debug output, so a process without a user never waits for one.
class ORVELLE_API CScannerUserPrompt
{
public:
    // Neither owned nor counted; null restores the default. Returns the one it replaces.
    static IScannerUserPrompt* Install(IScannerUserPrompt* prompt);
    static bool AskYesNo(const std::string& text);
    static void Inform(const std::string& text);
};
