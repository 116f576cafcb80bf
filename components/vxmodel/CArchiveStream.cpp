#include "components/vxmodel/CArchiveStream.h"

#include "compat/cfb/StorageFlags.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

// Values are stored as they lie in memory on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the stream values are little-endian");
static_assert(sizeof(SHORT) == 2 && sizeof(LONG) == 4 && sizeof(FLOAT) == 4 && sizeof(DOUBLE) == 8);
static_assert(sizeof(OLECHAR) == 2);

namespace
{
constexpr std::uint64_t kMaxBytes = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
} // namespace

CArchiveStream::CArchiveStream()
{
    CMethodTrace trace(this, u"CArchiveStream::ctor");
}

CArchiveStream::~CArchiveStream()
{
    CMethodTrace trace(this, u"CArchiveStream::~dtor");
}

HRESULT CArchiveStream::FinalConstruct()
{
    CMethodTrace trace(this, u"CArchiveStream::FinalConstruct");
    return S_OK;
}

void CArchiveStream::FinalRelease()
{
    CMethodTrace trace(this, u"CArchiveStream::FinalRelease");
}

HRESULT CArchiveStream::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CArchiveStream::get_RefCount(LONG* count)
{
    if (count == nullptr)
    {
        return E_POINTER;
    }
    *count = GetRefCount();
    return S_OK;
}

HRESULT CArchiveStream::Dump()
{
    return S_OK;
}

HRESULT CArchiveStream::put_Size(LONG cb)
{
    CMethodTrace trace(this, u"CArchiveStream::put_Size [cb = %d]", static_cast<int>(cb));
    if (m_pElement == nullptr)
    {
        return E_UNEXPECTED;
    }
    // A negative size would widen to one past any the file can hold.
    return cb < 0 ? STG_E_INVALIDPARAMETER : m_pElement->SetSize(static_cast<ULONGLONG>(cb));
}

HRESULT CArchiveStream::Seek(LONG offset)
{
    CMethodTrace trace(this, u"CArchiveStream::Seek [offset = %d]", static_cast<int>(offset));
    if (m_pElement == nullptr)
    {
        return E_UNEXPECTED;
    }
    return m_pElement->Seek(offset, STREAM_SEEK_SET, nullptr);
}

HRESULT CArchiveStream::CheckTransfer(const void* buffer, LONG cb) const
{
    if (cb < 0)
    {
        return E_INVALIDARG;
    }
    if (buffer == nullptr && cb != 0)
    {
        return E_POINTER;
    }
    return m_pElement != nullptr ? S_OK : E_UNEXPECTED;
}

HRESULT CArchiveStream::ByteCount(LONG nElems, std::size_t size, LONG& cb)
{
    cb = 0;
    if (nElems < 0 || static_cast<std::uint64_t>(nElems) * size > kMaxBytes)
    {
        return E_INVALIDARG;
    }
    cb = static_cast<LONG>(static_cast<std::uint64_t>(nElems) * size);
    return S_OK;
}

HRESULT CArchiveStream::ReadData(void* buffer, LONG cb)
{
    CMethodTrace trace(this, u"CArchiveStream::ReadData [cb = %d]", static_cast<int>(cb));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = CheckTransfer(buffer, cb);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            ULONG read = 0;
            hr = m_pElement->Read(buffer, static_cast<ULONG>(cb), &read);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            return read < static_cast<ULONG>(cb) ? vxErrorStreamReadError : S_OK;
        });
}

HRESULT CArchiveStream::WriteData(const void* buffer, LONG cb)
{
    CMethodTrace trace(this, u"CArchiveStream::WriteData [cb = %d]", static_cast<int>(cb));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = CheckTransfer(buffer, cb);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            ULONG written = 0;
            hr = m_pElement->Write(buffer, static_cast<ULONG>(cb), &written);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            trace.LogResult(u"cbCheck = %d", static_cast<int>(written), 1);
            return written < static_cast<ULONG>(cb) ? E_FAIL : S_OK;
        });
}

HRESULT CArchiveStream::ReadAccessorImpl(LONG nElems, std::size_t size, void* buffer)
{
    CMethodTrace trace(this, u"ReadAccessorImpl [nElems = %d]", static_cast<int>(nElems));
    LONG cb = 0;
    const HRESULT hr = ByteCount(nElems, size, cb);
    return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : ReadData(buffer, cb);
}

HRESULT CArchiveStream::WriteAccessorImpl(LONG nElems, std::size_t size, const void* buffer)
{
    CMethodTrace trace(this, u"WriteAccessorImpl [nElems = %d]", static_cast<int>(nElems));
    LONG cb = 0;
    const HRESULT hr = ByteCount(nElems, size, cb);
    return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : WriteData(buffer, cb);
}

HRESULT CArchiveStream::get_Short(LONG nElems, SHORT* buffer)
{
    return ReadAccessorImpl(nElems, sizeof(SHORT), buffer);
}

HRESULT CArchiveStream::put_Short(LONG nElems, const SHORT* buffer)
{
    return WriteAccessorImpl(nElems, sizeof(SHORT), buffer);
}

HRESULT CArchiveStream::get_Long(LONG nElems, LONG* buffer)
{
    return ReadAccessorImpl(nElems, sizeof(LONG), buffer);
}

HRESULT CArchiveStream::put_Long(LONG nElems, const LONG* buffer)
{
    return WriteAccessorImpl(nElems, sizeof(LONG), buffer);
}

HRESULT CArchiveStream::get_Float(LONG nElems, FLOAT* buffer)
{
    return ReadAccessorImpl(nElems, sizeof(FLOAT), buffer);
}

HRESULT CArchiveStream::put_Float(LONG nElems, const FLOAT* buffer)
{
    return WriteAccessorImpl(nElems, sizeof(FLOAT), buffer);
}

HRESULT CArchiveStream::get_Double(LONG nElems, DOUBLE* buffer)
{
    return ReadAccessorImpl(nElems, sizeof(DOUBLE), buffer);
}

HRESULT CArchiveStream::put_Double(LONG nElems, const DOUBLE* buffer)
{
    return WriteAccessorImpl(nElems, sizeof(DOUBLE), buffer);
}

HRESULT CArchiveStream::Remaining(ULONGLONG& remaining)
{
    remaining = 0;
    if (m_pElement == nullptr)
    {
        return E_UNEXPECTED;
    }
    ULONGLONG position = 0;
    HRESULT hr = m_pElement->Seek(0, STREAM_SEEK_CUR, &position);
    STATSTG stat{};
    if (SUCCEEDED(hr))
    {
        hr = m_pElement->Stat(&stat, STATFLAG_NONAME);
    }
    if (SUCCEEDED(hr) && stat.cbSize > position)
    {
        remaining = stat.cbSize - position;
    }
    return hr;
}

HRESULT CArchiveStream::get_BSTR(BSTR* text)
{
    CMethodTrace trace(this, u"CArchiveStream::get_BSTR");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (text != nullptr)
            {
                *text = nullptr;
            }
            LONG n = 0;
            HRESULT hr = get_Long(1, &n);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            // The byte count comes from the file: it must be even and within what the stream
            // still holds before any memory is taken for it.
            ULONGLONG remaining = 0;
            hr = Remaining(remaining);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            if (n < 0 || n % 2 != 0 || static_cast<ULONGLONG>(n) > remaining)
            {
                trace.LogResult(u"Stored text length out of range (%d).", static_cast<int>(n), 2);
                if (n > 0 && static_cast<ULONGLONG>(n) > remaining)
                {
                    m_pElement->Seek(0, STREAM_SEEK_END, nullptr);
                }
                return CStoreMethod::Fail(vxErrorStreamReadError);
            }
            std::u16string units;
            hr = CStoreMethod::Allocate([&] { units.assign(static_cast<std::size_t>(n / 2), u'\0'); });
            if (FAILED(hr))
            {
                return hr;
            }
            hr = ReadData(units.data(), n);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            units.resize(std::u16string_view(units.c_str()).size());
            if (text == nullptr)
            {
                return E_POINTER;
            }
            hr = CStoreMethod::Allocate([&] { *text = CopyText(units); });
            if (FAILED(hr))
            {
                return hr;
            }
            trace.LogResult(u"text = \"%s\"", units.c_str(), 1);
            return S_OK;
        });
}

HRESULT CArchiveStream::put_BSTR(const BSTR* text)
{
    const OLECHAR* value = text != nullptr && *text != nullptr ? *text : u"";
    CMethodTrace trace(this, u"CArchiveStream::put_BSTR [text = \"%s\"]", value);
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const std::size_t length = std::char_traits<OLECHAR>::length(value);
            if (length * sizeof(OLECHAR) > kMaxBytes)
            {
                return CStoreMethod::Fail(*this, E_INVALIDARG);
            }
            const LONG n = static_cast<LONG>(length * sizeof(OLECHAR));
            HRESULT hr = put_Long(1, &n);
            if (SUCCEEDED(hr))
            {
                hr = WriteData(value, n);
            }
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}
