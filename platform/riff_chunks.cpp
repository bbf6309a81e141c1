#include "platform/riff_chunks.h"

#include "platform/byte_order.h"

namespace qv {

namespace {

constexpr uint32_t RiffId = FourCc('R', 'I', 'F', 'F');
constexpr int64_t ChunkHeaderSize = 8;

// Reads the chunk header at the stream's position.
RiffResult ReadChunkHeader(ByteStream& stream, RiffChunk& chunk) {
    uint8_t header[ChunkHeaderSize];
    const int32_t got = stream.Read(header, sizeof header);
    if (got < 0)
        return RiffResult::CannotRead;
    if (got != static_cast<int32_t>(sizeof header))
        return RiffResult::ChunkNotFound;
    chunk.id = LoadLe32(header);
    chunk.size = LoadLe32(header + 4);
    chunk.dataOffset = stream.Position();
    chunk.formType = 0;
    return chunk.dataOffset < 0 ? RiffResult::CannotSeek : RiffResult::Ok;
}

int64_t EndOf(const RiffChunk& chunk) {
    return chunk.dataOffset + int64_t{chunk.size} + (chunk.size & 1);
}

}  // namespace

RiffResult DescendRiff(ByteStream& stream, uint32_t formType, RiffChunk& chunk) {
    for (;;) {
        if (const RiffResult result = ReadChunkHeader(stream, chunk); result != RiffResult::Ok)
            return result;
        if (chunk.id == RiffId && chunk.size >= 4) {
            uint8_t form[4];
            const int32_t got = stream.Read(form, sizeof form);
            if (got < 0)
                return RiffResult::CannotRead;
            if (got != 4)
                return RiffResult::ChunkNotFound;
            chunk.formType = LoadLe32(form);
            if (chunk.formType == formType)
                return RiffResult::Ok;
        }
        if (stream.Seek(EndOf(chunk), SeekOrigin::Begin) < 0)
            return RiffResult::CannotSeek;
    }
}

RiffResult DescendChunk(ByteStream& stream, const RiffChunk& parent, uint32_t id,
                        RiffChunk& chunk) {
    const int64_t parentEnd = parent.dataOffset + int64_t{parent.size};
    for (;;) {
        const int64_t position = stream.Position();
        if (position < 0)
            return RiffResult::CannotSeek;
        if (position + ChunkHeaderSize > parentEnd)
            return RiffResult::ChunkNotFound;
        if (const RiffResult result = ReadChunkHeader(stream, chunk); result != RiffResult::Ok)
            return result;
        if (chunk.id == id)
            return RiffResult::Ok;
        if (stream.Seek(EndOf(chunk), SeekOrigin::Begin) < 0)
            return RiffResult::CannotSeek;
    }
}

RiffResult AscendChunk(ByteStream& stream, const RiffChunk& chunk) {
    return stream.Seek(EndOf(chunk), SeekOrigin::Begin) < 0 ? RiffResult::CannotSeek
                                                            : RiffResult::Ok;
}

}  // namespace qv
