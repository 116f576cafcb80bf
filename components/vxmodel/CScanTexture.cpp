#include "components/vxmodel/CScanTexture.h"

void CScanTexture::Clear()
{
    m_width = 0;
    m_height = 0;
    m_textureName.clear();
    m_rawTextureName.clear();
}
