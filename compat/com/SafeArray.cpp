#include "compat/com/SafeArray.h"

#include "compat/com/Bstr.h"
#include "compat/com/IDispatch.h"
#include "compat/com/IRecordInfo.h"
#include "compat/com/Variant.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
// Kept in front of every descriptor: what the elements are, so that destroy
// and copy can treat them.
struct SHeader
{
    IRecordInfo* record;
    VARTYPE type;
};
constexpr std::size_t kHeaderSize = 16;
static_assert(sizeof(SHeader) <= kHeaderSize);
// A bound on one array's data, far above what any contract sends.
constexpr std::size_t kMaxDataBytes = std::size_t{1} << 34;

SHeader* HeaderOf(SAFEARRAY* array)
{
    return reinterpret_cast<SHeader*>(reinterpret_cast<char*>(array) - kHeaderSize);
}

ULONG ElementSize(VARTYPE type)
{
    switch (type)
    {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
        return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(void*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

USHORT FeaturesOf(VARTYPE type)
{
    switch (type)
    {
    case VT_BSTR:
        return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN:
        return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH:
        return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT:
        return FADF_HAVEVARTYPE | FADF_VARIANT;
    case VT_RECORD:
        return FADF_RECORD;
    default:
        return FADF_HAVEVARTYPE;
    }
}

bool ElementCount(const SAFEARRAY* array, std::size_t& count)
{
    count = 1;
    for (USHORT i = 0; i < array->cDims; ++i)
    {
        if (__builtin_mul_overflow(count, static_cast<std::size_t>(array->rgsabound[i].cElements), &count))
        {
            return false;
        }
    }
    return true;
}

char* ElementAt(SAFEARRAY* array, std::size_t index)
{
    return static_cast<char*>(array->pvData) + index * array->cbElements;
}

HRESULT IndexOf(SAFEARRAY* array, const LONG* indices, std::size_t& index)
{
    if (array == nullptr || indices == nullptr)
    {
        return E_INVALIDARG;
    }
    index = 0;
    std::size_t stride = 1;
    for (USHORT i = 0; i < array->cDims; ++i)
    {
        const SAFEARRAYBOUND& bound = array->rgsabound[i];
        std::int64_t offset = static_cast<std::int64_t>(indices[i]) - bound.lLbound;
        if (offset < 0 || offset >= static_cast<std::int64_t>(bound.cElements))
        {
            return DISP_E_BADINDEX;
        }
        index += static_cast<std::size_t>(offset) * stride;
        stride *= bound.cElements;
    }
    return S_OK;
}

void ClearElement(SAFEARRAY* array, void* element)
{
    switch (HeaderOf(array)->type)
    {
    case VT_BSTR:
        SysFreeString(*static_cast<BSTR*>(element));
        *static_cast<BSTR*>(element) = nullptr;
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (IUnknown* unknown = *static_cast<IUnknown**>(element))
        {
            *static_cast<IUnknown**>(element) = nullptr;
            unknown->Release();
        }
        break;
    case VT_VARIANT:
        VariantClear(static_cast<VARIANT*>(element));
        break;
    case VT_RECORD:
        HeaderOf(array)->record->RecordClear(element);
        break;
    default:
        break;
    }
}

// Copies one element into zeroed or cleared storage.
HRESULT CopyElement(SAFEARRAY* array, const void* source, void* target)
{
    switch (HeaderOf(array)->type)
    {
    case VT_BSTR:
    {
        BSTR text = *static_cast<const BSTR*>(source);
        BSTR copy = nullptr;
        if (text != nullptr)
        {
            copy = SysAllocStringLen(text, SysStringLen(text));
            if (copy == nullptr)
            {
                return E_OUTOFMEMORY;
            }
        }
        *static_cast<BSTR*>(target) = copy;
        return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH:
    {
        IUnknown* unknown = *static_cast<IUnknown* const*>(source);
        if (unknown != nullptr)
        {
            unknown->AddRef();
        }
        *static_cast<IUnknown**>(target) = unknown;
        return S_OK;
    }
    case VT_VARIANT:
        VariantInit(static_cast<VARIANT*>(target));
        return VariantCopy(static_cast<VARIANT*>(target), static_cast<const VARIANT*>(source));
    case VT_RECORD:
        return HeaderOf(array)->record->RecordCopy(const_cast<void*>(source), target);
    default:
        std::memcpy(target, source, array->cbElements);
        return S_OK;
    }
}

SAFEARRAY* Create(VARTYPE type, UINT dimensions, const SAFEARRAYBOUND* bounds, IRecordInfo* record)
{
    if (dimensions == 0 || dimensions > 64 || bounds == nullptr)
    {
        return nullptr;
    }
    ULONG size = ElementSize(type);
    if (type == VT_RECORD)
    {
        if (record == nullptr || FAILED(record->GetSize(&size)) || size == 0)
        {
            return nullptr;
        }
    }
    if (size == 0)
    {
        return nullptr;
    }
    std::size_t descriptor = kHeaderSize + sizeof(SAFEARRAY) + (dimensions - 1) * sizeof(SAFEARRAYBOUND);
    char* block = static_cast<char*>(std::calloc(1, descriptor));
    if (block == nullptr)
    {
        return nullptr;
    }
    auto* array = reinterpret_cast<SAFEARRAY*>(block + kHeaderSize);
    array->cDims = static_cast<USHORT>(dimensions);
    array->fFeatures = FeaturesOf(type);
    array->cbElements = size;
    for (UINT i = 0; i < dimensions; ++i)
    {
        array->rgsabound[dimensions - 1 - i] = bounds[i];
    }
    std::size_t count = 0;
    std::size_t bytes = 0;
    if (!ElementCount(array, count) ||
        __builtin_mul_overflow(count, static_cast<std::size_t>(size), &bytes) || bytes > kMaxDataBytes)
    {
        std::free(block);
        return nullptr;
    }
    if (bytes > 0)
    {
        array->pvData = std::calloc(1, bytes);
        if (array->pvData == nullptr)
        {
            std::free(block);
            return nullptr;
        }
    }
    HeaderOf(array)->type = type;
    HeaderOf(array)->record = record;
    if (record != nullptr)
    {
        record->AddRef();
    }
    return array;
}
} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dimensions, const SAFEARRAYBOUND* bounds)
{
    return type == VT_RECORD ? nullptr : Create(type, dimensions, bounds, nullptr);
}

SAFEARRAY* SafeArrayCreateEx(VARTYPE type, UINT dimensions, const SAFEARRAYBOUND* bounds, void* extra)
{
    return Create(type, dimensions, bounds, type == VT_RECORD ? static_cast<IRecordInfo*>(extra) : nullptr);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG elements)
{
    SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(type, 1, &bound);
}

SAFEARRAY* SafeArrayCreateVectorEx(VARTYPE type, LONG lowerBound, ULONG elements, void* extra)
{
    SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreateEx(type, 1, &bound, extra);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (array == nullptr)
    {
        return S_OK;
    }
    if (std::atomic_ref<ULONG>(array->cLocks).load() != 0)
    {
        return DISP_E_ARRAYISLOCKED;
    }
    std::size_t count = 0;
    ElementCount(array, count);
    if (array->pvData != nullptr)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            ClearElement(array, ElementAt(array, i));
        }
        std::free(array->pvData);
    }
    if (IRecordInfo* record = HeaderOf(array)->record)
    {
        record->Release();
    }
    std::free(HeaderOf(array));
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy)
{
    if (copy == nullptr)
    {
        return E_INVALIDARG;
    }
    *copy = nullptr;
    if (array == nullptr)
    {
        return S_OK;
    }
    SAFEARRAYBOUND bounds[64];
    for (USHORT i = 0; i < array->cDims; ++i)
    {
        bounds[i] = array->rgsabound[array->cDims - 1 - i];
    }
    SAFEARRAY* result = Create(HeaderOf(array)->type, array->cDims, bounds, HeaderOf(array)->record);
    if (result == nullptr)
    {
        return E_OUTOFMEMORY;
    }
    std::size_t count = 0;
    ElementCount(array, count);
    for (std::size_t i = 0; i < count; ++i)
    {
        HRESULT hr = CopyElement(array, ElementAt(array, i), ElementAt(result, i));
        if (FAILED(hr))
        {
            SafeArrayDestroy(result);
            return hr;
        }
    }
    *copy = result;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array)
{
    return array == nullptr ? 0 : array->cDims;
}

UINT SafeArrayGetElemsize(SAFEARRAY* array)
{
    return array == nullptr ? 0 : array->cbElements;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound)
{
    if (array == nullptr || bound == nullptr)
    {
        return E_INVALIDARG;
    }
    if (dimension < 1 || dimension > array->cDims)
    {
        return DISP_E_BADINDEX;
    }
    *bound = array->rgsabound[array->cDims - dimension].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound)
{
    if (array == nullptr || bound == nullptr)
    {
        return E_INVALIDARG;
    }
    if (dimension < 1 || dimension > array->cDims)
    {
        return DISP_E_BADINDEX;
    }
    const SAFEARRAYBOUND& b = array->rgsabound[array->cDims - dimension];
    *bound = static_cast<LONG>(static_cast<std::int64_t>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type)
{
    if (array == nullptr || type == nullptr)
    {
        return E_INVALIDARG;
    }
    *type = HeaderOf(array)->type;
    return S_OK;
}

HRESULT SafeArrayGetRecordInfo(SAFEARRAY* array, IRecordInfo** info)
{
    if (array == nullptr || info == nullptr)
    {
        return E_INVALIDARG;
    }
    *info = HeaderOf(array)->record;
    if (*info == nullptr)
    {
        return E_INVALIDARG;
    }
    (*info)->AddRef();
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array)
{
    if (array == nullptr)
    {
        return E_INVALIDARG;
    }
    std::atomic_ref<ULONG>(array->cLocks).fetch_add(1);
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array)
{
    if (array == nullptr)
    {
        return E_INVALIDARG;
    }
    std::atomic_ref<ULONG> locks(array->cLocks);
    ULONG current = locks.load();
    do
    {
        if (current == 0)
        {
            return E_UNEXPECTED;
        }
    } while (!locks.compare_exchange_weak(current, current - 1));
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (array == nullptr || data == nullptr)
    {
        return E_INVALIDARG;
    }
    SafeArrayLock(array);
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    return SafeArrayUnlock(array);
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element)
{
    if (element == nullptr)
    {
        return E_INVALIDARG;
    }
    std::size_t index = 0;
    HRESULT hr = IndexOf(array, indices, index);
    if (SUCCEEDED(hr))
    {
        *element = ElementAt(array, index);
    }
    return hr;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value)
{
    if (value == nullptr)
    {
        return E_INVALIDARG;
    }
    std::size_t index = 0;
    HRESULT hr = IndexOf(array, indices, index);
    if (FAILED(hr))
    {
        return hr;
    }
    return CopyElement(array, ElementAt(array, index), value);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value)
{
    std::size_t index = 0;
    HRESULT hr = IndexOf(array, indices, index);
    if (FAILED(hr))
    {
        return hr;
    }
    VARTYPE type = HeaderOf(array)->type;
    // The BSTR and interface forms pass the value itself, not its address.
    const void* source = value;
    if (type == VT_BSTR || type == VT_UNKNOWN || type == VT_DISPATCH)
    {
        source = &value;
    }
    else if (value == nullptr)
    {
        return E_INVALIDARG;
    }
    char* element = ElementAt(array, index);
    // Copy first, so that a failed copy leaves the old element in place.
    alignas(16) char staging[sizeof(VARIANT)];
    void* target = staging;
    void* record = nullptr;
    if (type == VT_RECORD)
    {
        record = HeaderOf(array)->record->RecordCreate();
        if (record == nullptr)
        {
            return E_OUTOFMEMORY;
        }
        target = record;
    }
    hr = CopyElement(array, source, target);
    if (FAILED(hr))
    {
        if (record != nullptr)
        {
            HeaderOf(array)->record->RecordDestroy(record);
        }
        return hr;
    }
    ClearElement(array, element);
    std::memcpy(element, target, array->cbElements);
    if (record != nullptr)
    {
        // The record's contents moved into the array; free only the block.
        std::memset(record, 0, array->cbElements);
        HeaderOf(array)->record->RecordDestroy(record);
    }
    return S_OK;
}
