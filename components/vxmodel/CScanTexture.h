#pragma once

#include "compat/com/ComTypes.h"

#include <cstdint>
#include <string>

// The scan's texture record: the image size and the names of the texture and the raw texture.
class CScanTexture
{
public:

    // Leaves the leading word as it is.
    void Clear();

    std::int32_t m_leading = 0;
    LONG m_width = 0;
    LONG m_height = 0;
    std::u16string m_textureName;
    std::u16string m_rawTextureName;
};
