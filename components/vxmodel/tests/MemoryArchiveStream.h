#pragma once

#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/VXModelErrors.h"

#include <algorithm>
#include <cstring>
#include <string>

// An archive stream over bytes in memory, for the record readers' and writers' tests: the bytes are
// the test's to shape (truncate, damage, inflate counts) and read back. Reads past the end give the
// archive's read error, as the file's streams do.
class CMemoryArchiveStream : public IArchiveStream
{
public:
    explicit CMemoryArchiveStream(std::string bytes = {}) : m_bytes(std::move(bytes)) {}

    std::string& Bytes() { return m_bytes; }
    std::size_t Position() const { return m_position; }
    // Counts every write, so a test can tell that nothing was written.
    int Writes() const { return m_writes; }

    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT get_RefCount(LONG* count) override
    {
        *count = 1;
        return S_OK;
    }
    HRESULT Dump() override { return S_OK; }
    HRESULT put_Parent(IArchiveStorage*) override { return S_OK; }
    HRESULT get_Name(BSTR* name) override
    {
        *name = nullptr;
        return S_OK;
    }
    HRESULT put_Name(BSTR) override { return S_OK; }
    HRESULT get_Element(IStream** element) override
    {
        *element = nullptr;
        return S_OK;
    }
    HRESULT put_Element(IStream*) override { return S_OK; }
    HRESULT put_Size(LONG cb) override
    {
        ++m_writes;
        m_bytes.resize(static_cast<std::size_t>(cb));
        return S_OK;
    }
    HRESULT ReadData(void* buffer, LONG cb) override
    {
        const std::size_t wanted = static_cast<std::size_t>(cb);
        const std::size_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
        const std::size_t got = std::min(wanted, available);
        std::memcpy(buffer, m_bytes.data() + m_position, got);
        m_position += got;
        return got == wanted ? S_OK : vxErrorStreamReadError;
    }
    HRESULT WriteData(const void* buffer, LONG cb) override
    {
        ++m_writes;
        const std::size_t count = static_cast<std::size_t>(cb);
        if (m_bytes.size() < m_position + count)
        {
            m_bytes.resize(m_position + count);
        }
        std::memcpy(m_bytes.data() + m_position, buffer, count);
        m_position += count;
        return S_OK;
    }
    HRESULT Seek(LONG offset) override
    {
        m_position = static_cast<std::size_t>(offset);
        return S_OK;
    }
    HRESULT get_Short(LONG n, SHORT* values) override { return ReadData(values, n * 2); }
    HRESULT put_Short(LONG n, const SHORT* values) override { return WriteData(values, n * 2); }
    HRESULT get_Long(LONG n, LONG* values) override { return ReadData(values, n * 4); }
    HRESULT put_Long(LONG n, const LONG* values) override { return WriteData(values, n * 4); }
    HRESULT get_Float(LONG n, FLOAT* values) override { return ReadData(values, n * 4); }
    HRESULT put_Float(LONG n, const FLOAT* values) override { return WriteData(values, n * 4); }
    HRESULT get_Double(LONG n, DOUBLE* values) override { return ReadData(values, n * 8); }
    HRESULT put_Double(LONG n, const DOUBLE* values) override { return WriteData(values, n * 8); }
    HRESULT get_BSTR(BSTR* text) override
    {
        *text = nullptr;
        return E_NOTIMPL;
    }
    HRESULT put_BSTR(const BSTR*) override { return E_NOTIMPL; }

private:
    std::string m_bytes;
    std::size_t m_position = 0;
    int m_writes = 0;
};
