#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

// A file of raw bytes or text, handed out open by the file manager. Sizes, offsets and counts are
// 64-bit.
//
// Access types of OpenFile: 1 (and any unknown value) read only; 2 read and write; 3 write only,
// replacing the file; 4 write only, appending. Types 1, 2 and 4 need an existing file.
// Modes: 1 raw bytes, random access; 2 raw bytes, sequential; 3 text (a line feed is written as
// carriage return and line feed, and either line end is read as a line feed); others raw bytes.
class ORVELLE_API IPlatformFile : public virtual IRefCounted
{
public:
    // Returns the path now held by the file; raises CWin32FileError when the file cannot be opened.
    virtual const char* OpenFile(const char* path, std::int32_t accessType, std::int32_t mode) = 0;
    virtual void Close() = 0;
    // With exact set, anything short of length raises an error. Commit flushes the file to disk.
    virtual std::int64_t WriteBytes(const void* data, std::int64_t length, bool exact, bool commit) = 0;
    // 0 at end of file. With exact set, reads until size bytes have arrived or the file ends.
    virtual std::int64_t ReadBytes(void* buffer, std::int64_t size, bool exact) = 0;
    virtual std::int64_t WriteBytesAt(const void* data, std::int64_t length, std::int64_t offset, bool exact,
                                      bool commit) = 0;
    virtual std::int64_t ReadBytesAt(void* buffer, std::int64_t size, std::int64_t offset, bool exact) = 0;
    // At most 1,023 characters; a longer result writes nothing and returns -1.
    virtual std::int32_t WriteString(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual std::int64_t GetFileSizeInBytes() = 0;
    // Null before the first successful open.
    virtual const char* GetFileName() = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsEOF() = 0;
};
