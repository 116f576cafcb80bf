#pragma once

#include "compat/cfb/IStream.h"
#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/IArchiveElementImpl.h"
#include "components/vxmodel/IArchiveStream.h"

// A stream of the model file with typed access to its values and texts.
//
// Counts are checked before anything moves: a negative count, or one whose byte count passes 2^31 - 1,
// is refused with E_INVALIDARG; a stored text's byte count must be even and fit in what is left of the
// stream, so that a damaged file never makes the reader allocate more than the stream holds.
class CArchiveStream : public CComObjectRoot,
                       public CComCoClass<CArchiveStream, &CLSID_ArchiveStream>,
                       public ISupportErrorInfoImpl<&IArchiveStream::Iid>,
                       public IArchiveElementImpl<IErrorImpl<IArchiveStream>, IStream, IArchiveStorage>
{
public:
    using ComMap = CComMap<ComEntry<IUnknown, IArchiveStream>, ComEntry<IVXUnknown, IArchiveStream>,
                           ComEntry<IArchiveElement, IArchiveStream>, ComEntry<IArchiveStream>,
                           ComEntry<ISupportErrorInfo>>;
    static constexpr bool Aggregatable = false;

    CArchiveStream();
    ~CArchiveStream();
    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT Error(const OLECHAR* description, HRESULT code) override;

    HRESULT get_RefCount(LONG* count) override;
    HRESULT Dump() override;
    HRESULT put_Size(LONG cb) override;
    HRESULT ReadData(void* buffer, LONG cb) override;
    HRESULT WriteData(const void* buffer, LONG cb) override;
    HRESULT Seek(LONG offset) override;
    HRESULT get_Short(LONG nElems, SHORT* buffer) override;
    HRESULT put_Short(LONG nElems, const SHORT* buffer) override;
    HRESULT get_Long(LONG nElems, LONG* buffer) override;
    HRESULT put_Long(LONG nElems, const LONG* buffer) override;
    HRESULT get_Float(LONG nElems, FLOAT* buffer) override;
    HRESULT put_Float(LONG nElems, const FLOAT* buffer) override;
    HRESULT get_Double(LONG nElems, DOUBLE* buffer) override;
    HRESULT put_Double(LONG nElems, const DOUBLE* buffer) override;
    HRESULT get_BSTR(BSTR* text) override;
    HRESULT put_BSTR(const BSTR* text) override;

private:
    // The typed reads and writes: nElems values of `size` bytes each.
    HRESULT ReadAccessorImpl(LONG nElems, std::size_t size, void* buffer);
    HRESULT WriteAccessorImpl(LONG nElems, std::size_t size, const void* buffer);
    // A read's or write's arguments: cb not negative, a buffer for cb > 0, a stream to move.
    HRESULT CheckTransfer(const void* buffer, LONG cb) const;
    // nElems values of `size` bytes as a byte count; E_INVALIDARG when negative or past 2^31 - 1.
    static HRESULT ByteCount(LONG nElems, std::size_t size, LONG& cb);
    // The bytes between the position and the end of the stream.
    HRESULT Remaining(ULONGLONG& remaining);
};
