#include "device/TestReport.h"

#include "shared/system/Error.h"

namespace
{
void Store(std::string& field, const char* text)
{
    try
    {
        field = text ? text : "";
    }
    catch (...)
    {
        throw WrapCurrentError<CError>("TestReport", __LINE__, "Error in method SetResult()",
                                       EComText::Append, EUnknownText::Long);
    }
}
} // namespace

void TestReport::SetResult(const char* text)
{
    Store(m_result, text);
}

void TestReport::SetUnits(const char* text)
{
    Store(m_units, text);
}
