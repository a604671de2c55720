// The skin engine and the built-in skins, embedded in the program at build time.
#pragma once

#include <span>

namespace varnel::look {

inline constexpr int kBuiltInSkinCount = 33;

// The file image of SkinH_EL.dll, written beside the program when it is missing.
std::span<const unsigned char> skinLibraryBytes();
// The packed skins; element 0 is skin 1.
std::span<const std::span<const unsigned char>> builtInSkins();

}  // namespace varnel::look
