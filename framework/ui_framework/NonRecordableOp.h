#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/Op.h"

// Marks operations that the debug output does not record: the state framework's apply and accept
// operations and the view panel's update operations. Found by a run-time type test, so the class is
// visible to every module.
class ORVELLE_API CNonRecordableOp : public virtual COp
{
protected:
    CNonRecordableOp() = default;
};
