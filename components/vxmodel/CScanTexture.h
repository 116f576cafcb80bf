#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"

#include <cstdint>
#include <string>

class IArchiveStream;

// The scan's texture record: the image size and the names of the texture and the raw texture.
// Stored in the "Texture" stream as width, height and the two names.
class CScanTexture
{
public:
    // Leaves the leading word as it is.
    void Clear();

    // Sizes the stream to the record and writes it at the stream's position.
    HRESULT Write(IArchiveStream* stream) const;
    // Takes each field as it is read; a failing read ends the reading with its code, the fields read
    // before it keeping their new values.
    HRESULT Read(IArchiveStream* stream);

    std::int32_t m_leading = 0;
    LONG m_width = 0;
    LONG m_height = 0;
    std::u16string m_textureName;
    std::u16string m_rawTextureName;
};
