#include "components/vxmodel/CTexturePaths.h"

namespace
{
std::u16string LowerAscii(std::u16string_view text)
{
    std::u16string lower(text);
    for (char16_t& c : lower)
    {
        if (c >= u'A' && c <= u'Z')
        {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return lower;
}
} // namespace

bool CTexturePaths::IsPlainFileName(std::u16string_view name)
{
    return name.find_first_of(u"/\\:") == std::u16string_view::npos && name != u"." && name != u"..";
}

bool CTexturePaths::Make(std::u16string_view modelFileName, std::u16string_view rawTextureName,
                         std::u16string_view textureName)
{
    m_rawTexturePath.clear();
    m_texturePath.clear();
    if (!IsPlainFileName(rawTextureName) || !IsPlainFileName(textureName))
    {
        return false;
    }
    // A model never saved has no folder for its textures. One saved under a bare name lies in the
    // current folder; joining the bare name itself in front, as the Windows suite did, names no file.
    if (modelFileName.empty())
    {
        return true;
    }
    const std::size_t last = modelFileName.find_last_of(u"/\\");
    const std::u16string folder(last == std::u16string_view::npos ? std::u16string_view()
                                                                  : modelFileName.substr(0, last + 1));
    if (!rawTextureName.empty())
    {
        m_rawTexturePath = folder + std::u16string(rawTextureName);
    }
    if (!textureName.empty())
    {
        m_texturePath = folder + LowerAscii(textureName);
    }
    return true;
}
