// What the user states about a clip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

inline constexpr std::size_t DescriptionTextLimit = 256;

struct ClipDescription {
    std::string Title;  // at most DescriptionTextLimit characters, likewise Author, Copyright
    std::string Author;
    std::string Copyright;
    uint8_t CopyByte = 0;         // 1 = players may save the clip
    int32_t CompressionType = 1;  // 1 = built-in codec, else a plug-in's type code
};

}  // namespace qv
