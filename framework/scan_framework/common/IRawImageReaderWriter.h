#pragma once

#include "compat/Export.h"
#include "framework/scan_framework/common/IRawImageData.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Error.h"

ORVELLE_DECLARE_ERROR(IRawImageReaderWriterError, CError);

// Stores a raw image as one ".raw" file per frame: frame 0 in "<base>.raw", frame i in
// "<base>_frag_<i>.raw", where <base> is the path given without a trailing ".raw".
class ORVELLE_API IRawImageReaderWriter : public virtual IRefCounted
{
public:
    // The raw image of that base name, with at most 15 fragments behind frame 0, ending at the first
    // fragment missing; empty when there is no "<base>.raw". Failures raise "Error loading RAW file".
    virtual CRefPtr<IRawImageData> ReadRawImage(const char* path) = 0;
    // Writes every frame of the chain; true. Failures raise "Error writing RAW file"; the files already
    // written stay.
    virtual bool WriteRawImage(const char* path, const CRefPtr<IRawImageData>& image) = 0;
};
