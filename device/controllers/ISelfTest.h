#pragma once

#include "compat/Export.h"
#include "device/TestReport.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

// The self tests of a scanner part controller. A test that fails with an error throws and leaves the
// report as it was; a test that runs to its end fills the report, passed or not.
class ORVELLE_API ISelfTest : public virtual IRefCounted
{
public:
    virtual void BasicTest(TestReport& report) = 0;
    // The argument is kept for the callers; no controller reads it.
    virtual void ExpandedTest(std::int32_t argument, TestReport& report) = 0;
};
