#include "tests/support/clip_fixtures.h"

namespace qv::test {

ClipHeader BuiltinClipHeader(const std::string& title, uint32_t dataLength) {
    ClipHeader header;
    header.CompressionType = 1;
    header.HeaderConstant = 20;
    header.BytesPerMinute = 60000;
    header.DataLength = dataLength;
    header.Title = title;
    return header;
}

std::vector<uint8_t> ClipFile(ClipHeader header) {
    std::vector<uint8_t> bytes(ClipHeaderSize(header));
    WriteClipHeader(header, bytes);
    for (uint32_t i = 0; i < header.DataLength; ++i)
        bytes.push_back(static_cast<uint8_t>(i * 7));
    return bytes;
}

}  // namespace qv::test
