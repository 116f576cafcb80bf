#pragma once

#include "compat/Export.h"
#include "compat/com/HResult.h"

#include <string>

// An op that can be done again after it was undone; it implements this besides IOp. The runner
// moves undone ops of this kind onto its redo list.
class ORVELLE_API IRedoableOp
{
public:
    virtual ~IRedoableOp() = default;
    virtual HRESULT Redo(bool asynchronous) = 0;
    virtual std::string GetRedoDescriptor() = 0;
};
