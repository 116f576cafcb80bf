#pragma once

#include <string>
#include <string_view>

// Where a scan's texture files lie: beside the model file, under the names the scan keeps. The names
// come from the model file, so only plain file names are taken: no folder part, no way up and no
// drive. Texture files are written under the lower-case name, the form the names are kept in.
class CTexturePaths
{
public:
    // False, leaving both paths empty, when either name is not a plain file name. A model never
    // saved, or an empty name, gives an empty path.
    bool Make(std::u16string_view modelFileName, std::u16string_view rawTextureName,
              std::u16string_view textureName);

    std::u16string m_rawTexturePath;
    std::u16string m_texturePath;

    static bool IsPlainFileName(std::u16string_view name);
};
