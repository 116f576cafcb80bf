#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Error.h"
#include "shared/system/IXmlWriterTarget.h"

#include <cstdarg>
#include <cstdint>
#include <memory>

ORVELLE_DECLARE_ERROR(CXmlWriterError, CError);

// A forward-only XML writer. Its layout is part of the activity log and the dashboard formats:
// one tab per open element, lines ended by a single line feed, elements without content closed
// by "/>", the five predefined entities escaped in values, and empty values left out.
//
// It formats, escapes and collects in three buffers of the size given to SetupWriter and
// allocates nothing after that. A value whose formatted form does not fit the buffer is left out;
// an escaped value is cut about 8 bytes short of the buffer size. When a piece of markup does not
// fit behind the bytes still waiting, those go to the target first, so no piece is ever lost;
// only a single name longer than the buffer is dropped, with a warning under "Xml.Write".
//
// Values always come out as well-formed XML 1.0 in UTF-8: control characters other than tab,
// line feed and carriage return, byte sequences that are not UTF-8 and the non-characters U+FFFE
// and U+FFFF are each written as U+FFFD; a multi-byte character is never cut.
//
// Element and attribute names are written as given; the writer does not check that an end tag
// names the open element. Not thread-safe: one thread at a time.
class CXmlWriter : public CRefCounted
{
public:
    CXmlWriter();
    ~CXmlWriter() override;

    // Keeps a reference to the target (which may be null: the bytes are then discarded) and
    // allocates the buffers, replacing earlier ones. Writing before this raises CXmlWriterError.
    void SetupWriter(IXmlWriterTarget* target, std::uint32_t bufferSize);
    void WriteStartDocument();
    void WriteStartElement(const char* name);
    // printf-style. Only right after WriteStartElement or another attribute; else raises
    // CXmlWriterError. A null format or an empty value adds nothing.
    void WriteAttribute(const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // printf-style character data. A null format or an empty text writes nothing.
    void WriteText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteEndElement(const char* name);

private:
    void WriteToBuffer(const char* text);
    void FlushBuffer();
    void WriteLineBreak();
    void WriteIndent();
    // Fills the escape buffer from text[0, length) and returns the escaped length.
    std::uint32_t EscapeText(const char* text, std::uint32_t length);
    // Formats into the format buffer; 0 when there is nothing to write (null format, empty
    // result, or a result that does not fit).
    std::uint32_t FormatValue(const char* format, va_list args);
    void RequireBuffers() const;

    CRefPtr<IXmlWriterTarget> m_target;
    std::int32_t m_depth = 0;
    bool m_inStartTag = false;
    bool m_atLineStart = true;
    std::uint32_t m_bufferSize = 0;
    std::uint32_t m_used = 0;
    std::unique_ptr<char[]> m_formatBuffer;
    std::unique_ptr<char[]> m_escapeBuffer;
    std::unique_ptr<char[]> m_writeBuffer;
};
