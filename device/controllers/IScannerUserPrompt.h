#pragma once

#include "compat/Export.h"

#include <string>

// The questions and notices the scanner controllers put to the user. The application installs one
// that shows them; the device layer itself shows nothing.
class ORVELLE_API IScannerUserPrompt
{
public:
    virtual ~IScannerUserPrompt() = default;
    // True only for an explicit yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    virtual void Inform(const std::string& text) = 0;
};
