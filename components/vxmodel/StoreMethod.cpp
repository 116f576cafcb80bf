#include "components/vxmodel/StoreMethod.h"

#include "compat/com/Bstr.h"
#include "compat/com/ComError.h"
#include "shared/system/Error.h"

namespace
{
void WriteFailureText(CMethodTrace& trace, const char* text)
{
    std::u16string line = Utf8ToUtf16(text != nullptr ? text : "");
    trace.WriteLine(line.c_str(), 2);
}
} // namespace

bool CStoreMethod::Refused(IModel* model, LONG level)
{
    return model != nullptr && model->AccessLevel(level) == S_FALSE;
}

HRESULT CStoreMethod::InvalidPointer(CMethodTrace& trace, const OLECHAR* text)
{
    trace.WriteLine(text, 2);
    CMethodTrace error(u"ERROR (%d)", static_cast<int>(vxErrorInvalidPointer));
    error.WriteLine(u"Invalid pointer.", 2);
    return vxErrorInvalidPointer;
}

HRESULT CStoreMethod::Fail(HRESULT hr)
{
    CMethodTrace error(u"ERROR (%d)", static_cast<int>(hr));
    return hr;
}

HRESULT CStoreMethod::HandleCurrentException(HRESULT result) noexcept
{
    try
    {
        throw;
    }
    catch (CError* error)
    {
        try
        {
            CMethodTrace trace(nullptr, u"Caught CError");
            trace.WriteLine(u"VXMODEL FAILURE", 2);
            for (CError* item = error; item != nullptr; item = item->GetInnerError())
            {
                WriteFailureText(trace, item->GetMessage());
            }
        }
        catch (...)
        {
            // A failure while the chain is written ends the walk.
        }
        try
        {
            // Deleting the outermost error deletes its whole chain of causes.
            delete error;
        }
        catch (...)
        {
        }
    }
    catch (const _com_error& error)
    {
        try
        {
            CMethodTrace trace(nullptr, u"Caught _com_error");
            trace.WriteLine(u"VXMODEL FAILURE", 2);
            WriteFailureText(trace, error.ErrorMessage());
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
        try
        {
            CMethodTrace trace(nullptr, u"Caught (...)");
            trace.WriteLine(u"VXMODEL FAILURE", 2);
            trace.WriteLine(u"Unknown error", 2);
        }
        catch (...)
        {
        }
    }
    return result;
}
