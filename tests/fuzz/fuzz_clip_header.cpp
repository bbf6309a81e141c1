// The clip header reader on arbitrary bytes, and a written header read back.
#include <cstdlib>
#include <vector>

#include "encode/clip_header.h"
#include "platform/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::MemoryStream stream(std::vector<uint8_t>(data, data + size));
    qv::ClipHeader header;
    if (qv::ReadClipHeader(stream, header) != qv::ClipReadResult::Ok)
        return 0;
    // Whatever was read is written back and read again unchanged.
    std::vector<uint8_t> bytes(qv::ClipHeaderSize(header));
    qv::WriteClipHeader(header, bytes);
    qv::MemoryStream again(bytes);
    qv::ClipHeader back;
    if (qv::ReadClipHeader(again, back) != qv::ClipReadResult::Ok || back.Title != header.Title ||
        back.DataLength != header.DataLength || back.CopyByte != header.CopyByte)
        std::abort();
    return 0;
}
