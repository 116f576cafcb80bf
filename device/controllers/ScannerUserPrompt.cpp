#include "device/controllers/ScannerUserPrompt.h"

#include "shared/system/IDebugOutput.h"
#include "shared/system/SystemHelpers.h"

#include <atomic>

namespace
{
constexpr const char* kArea = "CScannerUserPrompt";
std::atomic<IScannerUserPrompt*> g_prompt{nullptr};

void Record(const char* what, const std::string& text)
{
    if (CRefPtr<IDebugOutput> output = SystemGetDebugOutput())
    {
        output->RecordComment(kArea, "%s: %s", what, text.c_str());
    }
}
} // namespace

IScannerUserPrompt* CScannerUserPrompt::Install(IScannerUserPrompt* prompt)
{
    return g_prompt.exchange(prompt);
}

bool CScannerUserPrompt::AskYesNo(const std::string& text)
{
    if (IScannerUserPrompt* prompt = g_prompt.load())
    {
        return prompt->AskYesNo(text);
    }
    Record("No user to answer, taken as no", text);
    return false;
}

void CScannerUserPrompt::Inform(const std::string& text)
{
    if (IScannerUserPrompt* prompt = g_prompt.load())
    {
        prompt->Inform(text);
        return;
    }
    Record("Notice", text);
}
