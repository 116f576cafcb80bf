#pragma once

#include "framework/scan_framework/scanappframework/IMatrixError.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// The message of the IMatrixError the action throws; "" when it throws nothing.
inline std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (CError* raw)
    {
        std::unique_ptr<CError> error(raw);
        EXPECT_STREQ("IMatrixError", error->GetKey());
        return error->GetMessage();
    }
    return {};
}
