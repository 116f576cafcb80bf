#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "shared/platform/IPlatformFile.h"
#include "shared/system/Error.h"
#include "shared/system/LockedText.h"

#include <cstdint>
#include <memory>

ORVELLE_DECLARE_ERROR(CWin32FileError, CError);

class CReplacementFile;

// The file of the platform over descriptor I/O. A file opened with access type 3 is written to a
// temporary file beside its target and takes the target's place when it is closed, so the old
// contents stay until the new ones are complete; after a failed write the close discards the new
// contents instead. One thread uses a file at a time; GetFileName may be read from any thread.
class CWin32File : public CRefCounted, public IPlatformFile
{
public:
    static constexpr std::int32_t kMaxFormatted = 1023;

    CWin32File();
    ~CWin32File() override;

    const char* OpenFile(const char* path, std::int32_t accessType, std::int32_t mode) override;
    void Close() override;
    std::int64_t WriteBytes(const void* data, std::int64_t length, bool exact, bool commit) override;
    std::int64_t ReadBytes(void* buffer, std::int64_t size, bool exact) override;
    std::int64_t WriteBytesAt(const void* data, std::int64_t length, std::int64_t offset, bool exact,
                              bool commit) override;
    std::int64_t ReadBytesAt(void* buffer, std::int64_t size, std::int64_t offset, bool exact) override;
    std::int32_t WriteString(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    std::int64_t GetFileSizeInBytes() override;
    const char* GetFileName() override;
    bool IsOpen() override;
    bool IsEOF() override;

    // The message of the file errors for an errno value.
    static const char* GetErrorText(int error);

private:
    void OpenDescriptor(const char* path, std::int32_t accessType);
    void CloseDescriptor();
    void Seek(std::int64_t offset);
    std::int64_t Write(const void* data, std::int64_t length, bool exact, bool commit);
    std::int64_t Read(void* buffer, std::int64_t size, bool exact);
    std::int64_t ReadOnce(char* buffer, std::int64_t size);
    bool IsTextMode() const { return m_mode == 3; }

    std::int32_t m_descriptor = -1;
    std::int32_t m_accessType = 0;
    std::int32_t m_mode = 0;
    CLockedText m_path;
    // Set while a type 3 file is open.
    std::unique_ptr<CReplacementFile> m_replacement;
    // A write failed since the open: closing keeps the old contents.
    bool m_writeFailed = false;
};
