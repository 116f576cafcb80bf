#include "components/vxmodel/VXModelErrors.h"

#include <algorithm>
#include <iterator>

namespace
{
struct SErrorText
{
    std::u16string_view name;
    std::u16string_view description;
};

// The store's table of error descriptions, one per constant of eVXErrorCode.
constexpr SErrorText kErrorTexts[] = {
    {u"vxErrorUnexpected", u"Unexpected error."},
    {u"vxErrorNotImplemented", u"Not implemented."},
    {u"vxErrorOutOfMemory", u"Out of memory."},
    {u"vxErrorInvalidArgument", u"Invalid argument."},
    {u"vxErrorNoInterface", u"No interface."},
    {u"vxErrorInvalidPointer", u"Invalid pointer."},
    {u"vxErrorInvalidHandle", u"Invalid handle."},
    {u"vxErrorOperationAborted", u"Operation aborted."},
    {u"vxErrorUnspecified", u"Unspecified error."},
    {u"vxErrorAccessDenied", u"Access denied."},
    {u"vxErrorPending", u"Pending."},
    {u"vxErrorFileNotFound", u"File not found."},
    {u"vxErrorFileAlreadyExists", u"File already exists."},
    {u"vxErrorInvalidName", u"Invalid name."},
    {u"vxErrorReverted", u"Reverted."},
    {u"vxErrorTooManyOpenFiles", u"Too many open files."},
    {u"vxErrorStreamReadError", u"Stream read error."},
    {u"vxErrorUserStop", u"User terminated process."},
    {u"vxErrorUnsupportedFile", u"Unsupported .scn file."},
    {u"vxErrorIndexOutOfRange", u"Index out of range."},
    {u"vxErrorInvalidGUID", u"Invalid guid."},
    {u"vxError64", u"64-bit error"},
};
} // namespace

std::u16string_view VXErrorDescription(std::u16string_view name)
{
    const auto* found = std::find_if(std::begin(kErrorTexts), std::end(kErrorTexts),
                                     [name](const SErrorText& text) { return text.name == name; });
    return found == std::end(kErrorTexts) ? std::u16string_view{} : found->description;
}
