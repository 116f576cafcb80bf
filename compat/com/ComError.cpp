#include "compat/com/ComError.h"

#include <cstdio>

namespace
{
// The system's texts for the codes the suite meets.
const char* KnownMessage(HRESULT hr)
{
    switch (hr)
    {
    case S_OK:
        return "The operation completed successfully.";
    case S_FALSE:
        return "Incorrect function.";
    case E_NOTIMPL:
        return "Not implemented";
    case E_NOINTERFACE:
        return "No such interface supported";
    case E_POINTER:
        return "Invalid pointer";
    case E_ABORT:
        return "Operation aborted";
    case E_FAIL:
        return "Unspecified error";
    case E_PENDING:
        return "The data necessary to complete this operation is not yet available.";
    case E_UNEXPECTED:
        return "Catastrophic failure";
    case E_ACCESSDENIED:
        return "Access is denied.";
    case E_HANDLE:
        return "The handle is invalid.";
    case E_OUTOFMEMORY:
        return "Not enough memory resources are available to complete this operation.";
    case E_INVALIDARG:
        return "The parameter is incorrect.";
    case STRSAFE_E_INSUFFICIENT_BUFFER:
        return "The data area passed to a system call is too small.";
    case HRESULT_MOD_NOT_FOUND:
        return "The specified module could not be found.";
    case HRESULT_BAD_EXE_FORMAT:
        return "The module is not a valid shared library.";
    case RPC_E_CHANGED_MODE:
        return "Cannot change thread mode after it is set.";
    case CO_E_NOTINITIALIZED:
        return "CoInitialize has not been called.";
    case CO_E_CLASSSTRING:
        return "Invalid class string";
    case CO_E_IIDSTRING:
        return "Invalid interface string";
    case CO_E_DLLNOTFOUND:
        return "DLL for class not found";
    case CO_E_ERRORINDLL:
        return "Error in the DLL";
    case CLASS_E_NOAGGREGATION:
        return "Class does not support aggregation (or class object is remote)";
    case CLASS_E_CLASSNOTAVAILABLE:
        return "ClassFactory cannot supply requested class";
    case REGDB_E_READREGDB:
        return "Could not read key from registry";
    case REGDB_E_WRITEREGDB:
        return "Could not write key to registry";
    case REGDB_E_KEYMISSING:
        return "Could not find the key in the registry";
    case REGDB_E_INVALIDVALUE:
        return "Invalid value for registry";
    case REGDB_E_CLASSNOTREG:
        return "Class not registered";
    case CAT_E_CATIDNOEXIST:
        return "Component category does not exist";
    case CAT_E_NODESCRIPTION:
        return "Description not found";
    case DISP_E_UNKNOWNINTERFACE:
        return "Unknown interface.";
    case DISP_E_MEMBERNOTFOUND:
        return "Member not found.";
    case DISP_E_PARAMNOTFOUND:
        return "Parameter not found.";
    case DISP_E_TYPEMISMATCH:
        return "Type mismatch.";
    case DISP_E_UNKNOWNNAME:
        return "Unknown name.";
    case DISP_E_NONAMEDARGS:
        return "No named arguments.";
    case DISP_E_BADVARTYPE:
        return "Bad variable type.";
    case DISP_E_EXCEPTION:
        return "Exception occurred.";
    case DISP_E_OVERFLOW:
        return "Out of present range.";
    case DISP_E_BADINDEX:
        return "Invalid index.";
    case DISP_E_ARRAYISLOCKED:
        return "Memory is locked.";
    case DISP_E_BADPARAMCOUNT:
        return "Invalid number of parameters.";
    case TYPE_E_ELEMENTNOTFOUND:
        return "Element not found.";
    case STG_E_INVALIDFUNCTION:
        return "Unable to perform requested operation.";
    case STG_E_FILENOTFOUND:
        return "The file could not be found.";
    case STG_E_PATHNOTFOUND:
        return "The path could not be found.";
    case STG_E_TOOMANYOPENFILES:
        return "There are insufficient resources to open another file.";
    case STG_E_ACCESSDENIED:
        return "Access Denied.";
    case STG_E_INVALIDHANDLE:
        return "Attempted an operation on an invalid object.";
    case STG_E_INSUFFICIENTMEMORY:
        return "There is insufficient memory available to complete operation.";
    case STG_E_INVALIDPOINTER:
        return "Invalid pointer error.";
    case STG_E_NOMOREFILES:
        return "There are no more entries to return.";
    case STG_E_DISKISWRITEPROTECTED:
        return "Disk is write-protected.";
    case STG_E_SEEKERROR:
        return "An error occurred during a seek operation.";
    case STG_E_WRITEFAULT:
        return "A disk error occurred during a write operation.";
    case STG_E_READFAULT:
        return "A disk error occurred during a read operation.";
    case STG_E_SHAREVIOLATION:
        return "A share violation has occurred.";
    case STG_E_LOCKVIOLATION:
        return "A lock violation has occurred.";
    case STG_E_FILEALREADYEXISTS:
        return "The file already exists.";
    case STG_E_INVALIDPARAMETER:
        return "Invalid parameter error.";
    case STG_E_MEDIUMFULL:
        return "There is insufficient disk space to complete operation.";
    case STG_E_INVALIDHEADER:
        return "The file is not a valid compound file.";
    case STG_E_INVALIDNAME:
        return "The name is not valid.";
    case STG_E_UNKNOWN:
        return "An unexpected error occurred.";
    case STG_E_UNIMPLEMENTEDFUNCTION:
        return "That function is not implemented.";
    case STG_E_INVALIDFLAG:
        return "Invalid flag error.";
    case STG_E_INUSE:
        return "Attempted to use an object that is busy.";
    case STG_E_NOTCURRENT:
        return "The storage has been changed since the last commit.";
    case STG_E_REVERTED:
        return "Attempted to use an object that has ceased to exist.";
    case STG_E_CANTSAVE:
        return "Can't save.";
    case STG_E_DOCFILECORRUPT:
        return "The compound file is corrupt.";
    default:
        return nullptr;
    }
}
} // namespace

const char* _com_error::ErrorMessage() const
{
    if (m_message.empty())
    {
        if (const char* known = KnownMessage(m_hr))
        {
            m_message = known;
        }
        else
        {
            // Codes an interface defines for itself (0x80040200 and up) have no
            // system text; like the platform's formatter, number them.
            const auto value = static_cast<std::uint32_t>(m_hr);
            char buffer[48];
            if (value > 0x80040200u && value <= 0x8004FFFFu)
            {
                std::snprintf(buffer, sizeof buffer, "IDispatch error #%u", value - 0x80040200u);
            }
            else
            {
                std::snprintf(buffer, sizeof buffer, "Unknown error 0x%08X", value);
            }
            m_message = buffer;
        }
    }
    return m_message.c_str();
}
