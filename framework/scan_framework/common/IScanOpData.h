#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/IIdentity.h"
#include "shared/system/Error.h"
#include "shared/system/IData.h"

#include <cstdint>

// The common interface of the data objects that scan operations pass on (laser scan data,
// intersection data, laser ID data, mesh data, texture scan data). Each class gives the four
// operations its own meaning.
class ORVELLE_API IScanOpData : public virtual IData, public virtual IRefIdentifiable
{
public:
    virtual std::int32_t GetWidth() = 0;
    virtual std::int32_t GetHeight() = 0;
    virtual bool WriteToFile(const char* path) = 0;
    virtual bool ReadFromFile(const char* path) = 0;
};

// The error base of the scan-op data classes; their own error classes derive from it.
ORVELLE_DECLARE_ERROR(IScanOpDataError, CError);
