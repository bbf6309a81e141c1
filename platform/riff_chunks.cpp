#include "platform/riff_chunks.h"

#include "platform/byte_order.h"

namespace qv {

namespace {

constexpr uint32_t RiffId = FourCc('R', 'I', 'F', 'F');
constexpr int64_t ChunkHeaderSize = 8;

// Reads the chunk header at the stream's position.
int32_t ReadChunkHeader(ByteStream& stream, RiffChunk& chunk) {
    uint8_t header[ChunkHeaderSize];
    const int32_t got = stream.Read(header, sizeof header);
    if (got < 0)
        return RiffCannotRead;
    if (got != static_cast<int32_t>(sizeof header))
        return RiffChunkNotFound;
    chunk.id = LoadLe32(header);
    chunk.size = LoadLe32(header + 4);
    chunk.dataOffset = stream.Position();
    chunk.formType = 0;
    return chunk.dataOffset < 0 ? RiffCannotSeek : RiffOk;
}

int64_t EndOf(const RiffChunk& chunk) {
    return chunk.dataOffset + int64_t{chunk.size} + (chunk.size & 1);
}

}  // namespace

int32_t DescendRiff(ByteStream& stream, uint32_t formType, RiffChunk& chunk) {
    for (;;) {
        if (const int32_t result = ReadChunkHeader(stream, chunk); result != RiffOk)
            return result;
        if (chunk.id == RiffId && chunk.size >= 4) {
            uint8_t form[4];
            const int32_t got = stream.Read(form, sizeof form);
            if (got < 0)
                return RiffCannotRead;
            if (got != 4)
                return RiffChunkNotFound;
            chunk.formType = LoadLe32(form);
            if (chunk.formType == formType)
                return RiffOk;
        }
        if (stream.Seek(EndOf(chunk), SeekOrigin::Begin) < 0)
            return RiffCannotSeek;
    }
}

int32_t DescendChunk(ByteStream& stream, const RiffChunk& parent, uint32_t id, RiffChunk& chunk) {
    const int64_t parentEnd = parent.dataOffset + int64_t{parent.size};
    for (;;) {
        const int64_t position = stream.Position();
        if (position < 0)
            return RiffCannotSeek;
        if (position + ChunkHeaderSize > parentEnd)
            return RiffChunkNotFound;
        if (const int32_t result = ReadChunkHeader(stream, chunk); result != RiffOk)
            return result;
        if (chunk.id == id)
            return RiffOk;
        if (stream.Seek(EndOf(chunk), SeekOrigin::Begin) < 0)
            return RiffCannotSeek;
    }
}

int32_t AscendChunk(ByteStream& stream, const RiffChunk& chunk) {
    return stream.Seek(EndOf(chunk), SeekOrigin::Begin) < 0 ? RiffCannotSeek : RiffOk;
}

}  // namespace qv
