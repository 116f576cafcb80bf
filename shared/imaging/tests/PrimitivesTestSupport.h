#pragma once

// Failure cases of the primitives as a table: each case calls one operation with one bad argument
// and names the message it must raise.

#include "shared/system/ValidatePointer.h"
#include "shared/system/tests/RaisedError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

struct SFailureCase
{
    std::string name;
    std::function<void()> call;
    std::string message;
};

inline std::string PrintFailureCase(const testing::TestParamInfo<SFailureCase>& info)
{
    return info.param.name;
}

inline void ExpectPrimitivesError(const SFailureCase& failure)
{
    const auto error = Raised<CError>(failure.call);
    ASSERT_TRUE(error) << failure.name << " raised nothing";
    EXPECT_STREQ(error->GetMessage(), failure.message.c_str());
    EXPECT_STREQ(error->GetKey(), "CPerformancePrimitivesError");
}
