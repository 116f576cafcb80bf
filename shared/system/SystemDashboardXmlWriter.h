#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "shared/system/Error.h"

class CXmlWriter;
class ISystemDashboard;

ORVELLE_DECLARE_ERROR(CSystemDashboardXmlWriterError, CError);

// Writes a dashboard as the element "dashboard" at the writer's current depth: the form in which
// every activity log, and so every log sent to the support service, describes its machine. The
// support password is never part of it.
class CSystemDashboardXmlWriter : public CRefCounted
{
public:
    CSystemDashboardXmlWriter() = default;
    ~CSystemDashboardXmlWriter() override = default;

    // Raises CSystemDashboardXmlWriterError.
    void AddToWriter(ISystemDashboard* dashboard, CXmlWriter* writer);

    // The word a health status is written as; values nobody stores read "Not Checked".
    static const char* StatusWord(std::int32_t status);
};
