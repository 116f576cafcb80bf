#pragma once

#include "shared/platform/IPlatformInfiniteLock.h"
#include "shared/platform/ISerialNmbr.h"

#include <memory>

class CSerialNmbr : public virtual ISerialNmbr
{
public:
    static constexpr std::int32_t kMaxLength = 14;

    CSerialNmbr();
    explicit CSerialNmbr(const char* text);
    CSerialNmbr(const CSerialNmbr& other);
    ~CSerialNmbr() override;

    // Takes a lock of its own and copies the text.
    CSerialNmbr& operator=(const CSerialNmbr& other);
    ISerialNmbr& operator=(const ISerialNmbr& other) override;
    ISerialNmbr& operator=(const wchar_t* text) override;
    ISerialNmbr& operator=(const char* text) override;
    bool operator==(const ISerialNmbr& other) const override;
    bool operator==(const char* text) const override;
    bool operator!=(const ISerialNmbr& other) const override;
    bool operator!=(const char* text) const override;
    const char* GetText() const override;
    std::int32_t ToInt() const override;
    const char* FromInt(std::int32_t value) override;
    std::int32_t GetTextLength(const char* text) const override;
    std::int32_t GetLength() const override;
    bool IsValid() const override;
    void Lock() override;
    void Unlock() override;
    void SetText(const wchar_t* text) override;
    void SetText(const char* text) override;
    void CreateLock() override;

private:
    char m_text[kMaxLength + 1] = {};
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
};
