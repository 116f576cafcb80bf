#include "shared/system/XmlWriter.h"

#include "shared/system/ValidatePointer.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* kFile = "XmlWriter";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Room the escaping keeps free: the longest replacement (6 bytes) and the terminating zero.
constexpr std::uint32_t kEscapeReserve = 8;
// U+FFFD, written for every byte sequence XML 1.0 cannot carry.
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 character at the start of text, or 0 when the bytes are not
// one; then badLength is the length of the maximal ill-formed part, which becomes one U+FFFD.
std::uint32_t Utf8CharacterLength(const unsigned char* text, std::uint32_t available,
                                  std::uint32_t& badLength)
{
    const unsigned char lead = text[0];
    std::uint32_t expected = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        expected = 2;
    }
    else if (lead == 0xE0)
    {
        expected = 3;
        secondLow = 0xA0; // shorter forms are overlong
    }
    else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
    {
        expected = 3;
    }
    else if (lead == 0xED)
    {
        expected = 3;
        secondHigh = 0x9F; // above are the UTF-16 surrogates
    }
    else if (lead == 0xF0)
    {
        expected = 4;
        secondLow = 0x90;
    }
    else if (lead >= 0xF1 && lead <= 0xF3)
    {
        expected = 4;
    }
    else if (lead == 0xF4)
    {
        expected = 4;
        secondHigh = 0x8F; // above U+10FFFF
    }
    else
    {
        badLength = 1;
        return 0;
    }
    std::uint32_t length = 1;
    for (; length < expected && length < available; ++length)
    {
        const unsigned char low = length == 1 ? secondLow : 0x80;
        const unsigned char high = length == 1 ? secondHigh : 0xBF;
        if (text[length] < low || text[length] > high)
        {
            break;
        }
    }
    // U+FFFE and U+FFFF are no XML characters.
    const bool nonCharacter =
        expected == 3 && length == 3 && lead == 0xEF && text[1] == 0xBF && text[2] >= 0xBE;
    if (length < expected || nonCharacter)
    {
        badLength = length;
        return 0;
    }
    return expected;
}

const char* EntityFor(unsigned char byte)
{
    switch (byte)
    {
    case '"':
        return "&quot;";
    case '&':
        return "&amp;";
    case '\'':
        return "&apos;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

void ReportWarning(CError* error, const char* topic)
{
    error->HandleTyped("warning", topic);
    delete error;
}
} // namespace

CXmlWriter::CXmlWriter() = default;

CXmlWriter::~CXmlWriter() = default;

void CXmlWriter::SetupWriter(IXmlWriterTarget* target, std::uint32_t bufferSize)
{
    try
    {
        if (bufferSize == 0)
        {
            throw NewError<CXmlWriterError>(nullptr, kFile, __LINE__,
                                            "An XML writer needs a buffer of at least one byte.");
        }
        auto formatBuffer = std::make_unique<char[]>(bufferSize);
        auto escapeBuffer = std::make_unique<char[]>(bufferSize);
        auto writeBuffer = std::make_unique<char[]>(bufferSize);
        m_target = CRefPtr<IXmlWriterTarget>::FromBorrowed(target);
        m_formatBuffer = std::move(formatBuffer);
        m_escapeBuffer = std::move(escapeBuffer);
        m_writeBuffer = std::move(writeBuffer);
        m_bufferSize = bufferSize;
        m_used = 0;
    }
    catch (...)
    {
        throw WrapCurrentError<CXmlWriterError>(
            kFile, __LINE__, "Tried to setup XML Writer  in method CXmlWriter::SetupWriter.");
    }
}

void CXmlWriter::WriteStartDocument()
{
    try
    {
        RequireBuffers();
        WriteToBuffer(kDeclaration);
        FlushBuffer();
        m_atLineStart = true;
    }
    catch (...)
    {
        throw WrapCurrentError<CXmlWriterError>(
            kFile, __LINE__,
            "Tried to write the beginning of a document in method CXmlWriter::WriteStartDocument()");
    }
}

void CXmlWriter::WriteStartElement(const char* name)
{
    try
    {
        VALIDATE_POINTER_VX_v2(name, 0);
        RequireBuffers();
        if (m_inStartTag)
        {
            WriteLineBreak();
        }
        if (m_atLineStart)
        {
            WriteIndent();
            m_atLineStart = false;
        }
        WriteToBuffer("<");
        WriteToBuffer(name);
        ++m_depth;
        m_inStartTag = true;
    }
    catch (...)
    {
        throw WrapCurrentError<CXmlWriterError>(
            kFile, __LINE__, "Tried to write an xml element in CXmlWriter::WriteStartElement.");
    }
}

void CXmlWriter::WriteAttribute(const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    try
    {
        if (!m_inStartTag)
        {
            throw NewError<CXmlWriterError>(
                nullptr, kFile, __LINE__,
                "Couldn't add attribute to the element b/c not at the start of an element anymore.");
        }
        VALIDATE_POINTER_VX_v2(name, 0);
        RequireBuffers();
        const std::uint32_t length = FormatValue(format, args);
        if (length > 0)
        {
            EscapeText(m_formatBuffer.get(), length);
            WriteToBuffer(" ");
            WriteToBuffer(name);
            WriteToBuffer("=\"");
            WriteToBuffer(m_escapeBuffer.get());
            WriteToBuffer("\"");
        }
    }
    catch (...)
    {
        va_end(args);
        throw WrapCurrentError<CXmlWriterError>(
            kFile, __LINE__, "Tried to write an attribute in method CXmlWriter::WriteAttribute");
    }
    va_end(args);
}

void CXmlWriter::WriteText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    try
    {
        RequireBuffers();
        const std::uint32_t length = FormatValue(format, args);
        if (length > 0)
        {
            if (m_inStartTag)
            {
                WriteToBuffer(">");
                m_inStartTag = false;
                FlushBuffer();
            }
            if (m_atLineStart)
            {
                WriteIndent();
                m_atLineStart = false;
            }
            EscapeText(m_formatBuffer.get(), length);
            WriteToBuffer(m_escapeBuffer.get());
            FlushBuffer();
        }
    }
    catch (...)
    {
        va_end(args);
        throw WrapCurrentError<CXmlWriterError>(kFile, __LINE__,
                                                "Tried to write text in method CXmlWriter::WriteText.");
    }
    va_end(args);
}

void CXmlWriter::WriteEndElement(const char* name)
{
    try
    {
        VALIDATE_POINTER_VX_v2(name, 0);
        RequireBuffers();
        --m_depth;
        if (m_inStartTag)
        {
            if (m_atLineStart)
            {
                ReportWarning(NewError<CError>(nullptr, kFile, __LINE__, "Assumption (!m_bNewLine) failed."),
                              "Unknown");
            }
            WriteToBuffer("/>");
            m_inStartTag = false;
        }
        else
        {
            if (m_atLineStart)
            {
                WriteIndent();
                m_atLineStart = false;
            }
            WriteToBuffer("</");
            WriteToBuffer(name);
            WriteToBuffer(">");
        }
        WriteLineBreak();
        FlushBuffer();
    }
    catch (...)
    {
        throw WrapCurrentError<CXmlWriterError>(
            kFile, __LINE__, "Tried to write the end of an element in method CXmlWriter::WriteEndElement.");
    }
}

void CXmlWriter::WriteToBuffer(const char* text)
{
    try
    {
        VALIDATE_POINTER_VX_v2(text, 0);
        RequireBuffers();
        const std::uint64_t length = std::strlen(text);
        // Handing the waiting bytes over early keeps every string whole: a string dropped from the
        // middle of a tag would leave the document malformed.
        if (m_used > 0 && m_target && m_used + length + 1 >= m_bufferSize)
        {
            FlushBuffer();
        }
        if (m_used + length + 1 < m_bufferSize)
        {
            std::memcpy(m_writeBuffer.get() + m_used, text, length);
            m_used += static_cast<std::uint32_t>(length);
            m_writeBuffer[m_used] = '\0';
            return;
        }
        ReportWarning(
            NewError<CError>(nullptr, kFile, __LINE__,
                             "Ran out of room in internal buffer (%d bytes) to write XML. Please increase "
                             "buffer size to at least %d bytes in CXmlWriter::SetupWriter call.",
                             static_cast<int>(m_bufferSize), static_cast<int>(m_used + length + 1)),
            "Xml.Write");
    }
    catch (...)
    {
        throw WrapCurrentError<CXmlWriterError>(
            kFile, __LINE__, "Tried to write to our internal buffer in method CXmlWriter::WriteToBuffer()");
    }
}

void CXmlWriter::FlushBuffer()
{
    try
    {
        RequireBuffers();
        if (m_target)
        {
            (void)m_target->WriteBytes(m_writeBuffer.get(), m_used);
        }
        m_writeBuffer[0] = '\0';
        m_used = 0;
    }
    catch (...)
    {
        // Bytes the target refused are not handed over a second time by the next flush.
        if (m_writeBuffer)
        {
            m_writeBuffer[0] = '\0';
            m_used = 0;
        }
        throw WrapCurrentError<CXmlWriterError>(
            kFile, __LINE__,
            "Tried to flush internal buffer to the target in method CXmlWriter::FlushBuffer()");
    }
}

void CXmlWriter::WriteLineBreak()
{
    try
    {
        if (m_inStartTag)
        {
            WriteToBuffer(">");
            m_inStartTag = false;
            FlushBuffer();
        }
        WriteToBuffer("\n");
        m_atLineStart = true;
    }
    catch (...)
    {
        throw WrapCurrentError<CXmlWriterError>(
            kFile, __LINE__, "Tried to write the end of a line in method CXmlWriter::WriteLineBreak.");
    }
}

void CXmlWriter::WriteIndent()
{
    try
    {
        for (std::int32_t level = 0; level < m_depth; ++level)
        {
            WriteToBuffer("\t");
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CXmlWriterError>(
            kFile, __LINE__, "Tried to write the indent in method CXmlWriter::WriteIndent.");
    }
}

std::uint32_t CXmlWriter::EscapeText(const char* text, std::uint32_t length)
{
    const auto* input = reinterpret_cast<const unsigned char*>(text);
    char* output = m_escapeBuffer.get();
    if (length > m_bufferSize - 1)
    {
        length = m_bufferSize - 1;
    }
    std::uint32_t written = 0;
    std::uint32_t read = 0;
    // Checked per character, not per byte, so that a cut never splits a multi-byte character.
    while (read < length && kEscapeReserve + written < m_bufferSize)
    {
        const unsigned char byte = input[read];
        const char* replacement = EntityFor(byte);
        std::uint32_t consumed = 1;
        if (!replacement && byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
        {
            replacement = kReplacementCharacter;
        }
        else if (!replacement && byte >= 0x80)
        {
            std::uint32_t badLength = 0;
            const std::uint32_t characterLength = Utf8CharacterLength(input + read, length - read, badLength);
            if (characterLength > 0)
            {
                std::memcpy(output + written, input + read, characterLength);
                written += characterLength;
                read += characterLength;
                continue;
            }
            replacement = kReplacementCharacter;
            consumed = badLength;
        }
        if (replacement)
        {
            const std::size_t replacementLength = std::strlen(replacement);
            std::memcpy(output + written, replacement, replacementLength);
            written += static_cast<std::uint32_t>(replacementLength);
        }
        else
        {
            output[written++] = static_cast<char>(byte);
        }
        read += consumed;
    }
    output[written] = '\0';
    return written;
}

std::uint32_t CXmlWriter::FormatValue(const char* format, va_list args)
{
    if (!format)
    {
        return 0;
    }
    const int length = std::vsnprintf(m_formatBuffer.get(), m_bufferSize, format, args);
    if (length <= 0 || static_cast<std::uint32_t>(length) > m_bufferSize - 1)
    {
        return 0;
    }
    return static_cast<std::uint32_t>(length);
}

void CXmlWriter::RequireBuffers() const
{
    if (!m_writeBuffer)
    {
        throw NewError<CXmlWriterError>(
            nullptr, kFile, __LINE__,
            "The XML writer has no buffers: CXmlWriter::SetupWriter was not called.");
    }
}
