#pragma once

#include "shared/system/Error.h"
#include "shared/system/IText.h"

// A text whose reading fails, as a locked text without its critical section does.
class CThrowingText : public IText
{
public:
    const char* GetText() const override { throw new CError(nullptr, "cannot read"); }
    void SetText(const char*, std::size_t) override {}
    void SetText(const char*) override {}
    void Append(const char*) override {}
    void Empty() override {}
    void Format(const char*, ...) override {}
    std::size_t GetLength() const override { return 0; }
    bool IsEmpty() const override { return true; }
    bool IsEqual(const IText&) const override { return false; }
    bool IsEqual(const char*) const override { return false; }
};
