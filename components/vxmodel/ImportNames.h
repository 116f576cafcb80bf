#pragma once

#include <string>
#include <string_view>

// The names an import gives what it brings in: the keys of the new top-level families and the file
// names of the texture copies beside the model file.

// One part of a path, either separator counting: with folderOnly the text up to and including the
// last separator; otherwise the file name after it (stripFolder) cut before its last dot
// (stripExtension). A step whose separator or dot is missing leaves the text as it is.
std::u16string GetPathPart(std::u16string_view path, bool stripFolder, bool stripExtension, bool folderOnly);

// The key "<name>_I<counter>" of an imported family, the counter in at least three digits. The name
// is cut so that the key stays within the compound file's 31-unit names.
std::u16string ImportFamilyKey(std::u16string_view name, int counter);

// The highest counter ImportFamilyKey is asked for before an import gives up.
inline constexpr int kImportKeyCounterLimit = 9999;

// The bare file name "<title>_i<n><extension>" of the n-th copy of a texture.
std::u16string ImportTextureName(std::u16string_view title, int n, std::u16string_view extension);

// Copies of one texture tried before the import leaves the scan's stored name as it was.
inline constexpr int kImportTextureCopies = 99;

// Copies `source` (a path of the file system) to the first free "<folder><title>_i<n><extension>",
// n from 1 to kImportTextureCopies. Each copy is written to a temporary file and appears under its
// name only whole and only where no file of that name exists, so two imports never take one name and
// a failed copy leaves nothing behind. Returns the bare name taken, or the empty text when the
// source cannot be read or every name is taken or the copy cannot be written.
std::u16string CopyImportedTexture(const std::string& source, std::u16string_view folder,
                                   std::u16string_view title, std::u16string_view extension);
