#pragma once

#include "compat/Export.h"
#include "compat/cfb/IStream.h"
#include "components/vxmodel/IArchiveElement.h"

// A stream of the model file with typed access. Values are stored little-endian as they lie
// in memory, without gaps; a text is its byte count (32-bit, 2 per UTF-16 unit) followed by
// its UTF-16LE units without a terminator. Reads and writes start at the stream's position
// and move it.
class ORVELLE_API IArchiveStream : public IArchiveElement
{
public:
    static constexpr IID Iid = MakeGuid("4F269446-C0CA-432D-BA04-EC542FCD414A");

    virtual HRESULT get_Element(IStream** element) = 0;
    virtual HRESULT put_Element(IStream* element) = 0;
    virtual HRESULT put_Size(LONG cb) = 0;
    // vxErrorStreamReadError when the stream ends before cb bytes; those that arrived are in
    // the buffer.
    virtual HRESULT ReadData(void* buffer, LONG cb) = 0;
    virtual HRESULT WriteData(const void* buffer, LONG cb) = 0;
    virtual HRESULT Seek(LONG offset) = 0;
    virtual HRESULT get_Short(LONG nElems, SHORT* buffer) = 0;
    virtual HRESULT put_Short(LONG nElems, const SHORT* buffer) = 0;
    virtual HRESULT get_Long(LONG nElems, LONG* buffer) = 0;
    virtual HRESULT put_Long(LONG nElems, const LONG* buffer) = 0;
    virtual HRESULT get_Float(LONG nElems, FLOAT* buffer) = 0;
    virtual HRESULT put_Float(LONG nElems, const FLOAT* buffer) = 0;
    virtual HRESULT get_Double(LONG nElems, DOUBLE* buffer) = 0;
    virtual HRESULT put_Double(LONG nElems, const DOUBLE* buffer) = 0;
    // The caller frees the text.
    virtual HRESULT get_BSTR(BSTR* text) = 0;
    // The text up to its first NUL; a missing text is the empty one.
    virtual HRESULT put_BSTR(const BSTR* text) = 0;

protected:
    ~IArchiveStream() = default;
};

inline constexpr CLSID CLSID_ArchiveStream = MakeGuid("529C28AF-42DF-4505-A401-41FD157617C8");
