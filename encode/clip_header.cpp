#include "encode/clip_header.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "platform/byte_stream.h"

namespace qv {

namespace {

class HeaderWriter {
public:
    explicit HeaderWriter(std::span<uint8_t> buffer) : buffer_(buffer) {}

    void U16(uint32_t value) {
        StoreBe16(buffer_.data() + written_, static_cast<uint16_t>(value));
        written_ += 2;
    }
    void U32(uint32_t value) {
        StoreBe32(buffer_.data() + written_, value);
        written_ += 4;
    }
    void Byte(uint32_t value) { buffer_[written_++] = static_cast<uint8_t>(value); }
    void Text(const std::string& text) {
        Byte(static_cast<uint32_t>(text.size()));
        std::memcpy(buffer_.data() + written_, text.data(), text.size());
        written_ += text.size();
    }
    std::size_t written() const { return written_; }

private:
    std::span<uint8_t> buffer_;
    std::size_t written_ = 0;
};

// Reads fields within a limit; every read past it fails and leaves the reader failed.
class HeaderReader {
public:
    explicit HeaderReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint32_t U16() {
        if (!Has(2))
            return 0;
        const uint32_t value = LoadBe16(bytes_.data() + position_);
        position_ += 2;
        return value;
    }
    uint32_t U32() {
        const uint32_t high = U16();
        return (high << 16) | U16();
    }
    uint8_t Byte() {
        if (!Has(1))
            return 0;
        return bytes_[position_++];
    }
    std::string Text() {
        const std::size_t length = Byte();
        if (!Has(length))
            return {};
        std::string text(reinterpret_cast<const char*>(bytes_.data() + position_), length);
        position_ += length;
        return text;
    }
    bool AtEnd() const { return position_ >= bytes_.size(); }
    bool failed() const { return failed_; }

private:
    bool Has(std::size_t count) {
        if (failed_ || bytes_.size() - position_ < count) {
            failed_ = true;
            return false;
        }
        return true;
    }

    std::span<const uint8_t> bytes_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

}  // namespace

std::size_t ClipHeaderSize(const ClipHeader& header) {
    return ClipFixedSize + header.Title.size() + header.Author.size() + header.Copyright.size() +
           header.SpareText.size() + header.CodecId.size();
}

void WriteClipHeader(ClipHeader& header, std::span<uint8_t> buffer) {
    header.Version = ClipVersion;
    HeaderWriter out(buffer);
    for (uint8_t byte : ClipMagic)
        out.Byte(byte);
    out.U16(header.Version);
    out.U16(0);  // HeaderLength, filled in last
    out.U16(header.CompressionType);
    out.U32(header.HeaderConstant);
    out.U32(header.BytesPerMinute);
    out.U32(header.DataLength);
    out.Text(header.Title);
    out.Text(header.Author);
    out.Text(header.Copyright);
    out.Text(header.SpareText);
    out.Byte(header.CopyByte);
    out.Text(header.CodecId);
    const std::size_t lengthField = out.written() - ClipPrefixSize;
    StoreBe16(&buffer[6], static_cast<uint16_t>(lengthField));
    header.HeaderLength = static_cast<uint32_t>(out.written());
}

int ParseClipPrefix(ClipHeader& header, std::span<const uint8_t, ClipPrefixSize> prefix) {
    if (!std::equal(std::begin(ClipMagic), std::end(ClipMagic), prefix.begin()))
        return -1;
    header.Version = LoadBe16(&prefix[4]);
    const uint16_t field = LoadBe16(&prefix[6]);
    if (header.Version >= ClipVersion) {
        header.HeaderLength = field + uint32_t{ClipPrefixSize};
        return field;
    }
    header.CompressionType = field;
    header.HeaderLength = OldClipHeaderSize;
    return static_cast<int>(OldClipHeaderSize - ClipPrefixSize);
}

ClipRestResult ParseClipRest(ClipHeader& header, std::span<const uint8_t> rest) {
    const std::size_t limit = header.HeaderLength - ClipPrefixSize;
    if (rest.size() < limit)
        return ClipRestResult::Short;
    HeaderReader in(rest.first(limit));
    if (header.Version < ClipVersion) {
        header.HeaderConstant = in.U32();
        header.BytesPerMinute = in.U32();
        header.DataLength = in.U32();
        header.Title.clear();
        header.Author.clear();
        header.Copyright.clear();
        header.SpareText.clear();
        header.CopyByte = 0;
        header.CodecId.clear();
        return in.failed() ? ClipRestResult::Malformed : ClipRestResult::Parsed;
    }
    header.CompressionType = static_cast<uint16_t>(in.U16());
    header.HeaderConstant = in.U32();
    header.BytesPerMinute = in.U32();
    header.DataLength = in.U32();
    header.Title = in.Text();
    header.Author = in.Text();
    header.Copyright = in.Text();
    header.SpareText = in.Text();
    header.CopyByte = in.AtEnd() ? 0 : in.Byte();
    header.CodecId = header.CompressionType != 1 && !in.AtEnd() ? in.Text() : std::string();
    return in.failed() ? ClipRestResult::Malformed : ClipRestResult::Parsed;
}

ClipReadResult ReadClipHeader(ByteStream& stream, ClipHeader& header) {
    uint8_t prefix[ClipPrefixSize];
    const int32_t got = stream.Read(prefix, sizeof prefix);
    if (got < 0)
        return ClipReadResult::ReadFailed;
    if (got != static_cast<int32_t>(sizeof prefix))
        return ClipReadResult::UnknownFormat;
    const int restLength = ParseClipPrefix(header, prefix);
    if (restLength < 0)
        return ClipReadResult::UnknownFormat;
    std::vector<uint8_t> rest(static_cast<std::size_t>(restLength));
    const int32_t gotRest = stream.Read(rest.data(), restLength);
    if (gotRest < 0)
        return ClipReadResult::ReadFailed;
    if (gotRest != restLength || ParseClipRest(header, rest) != ClipRestResult::Parsed) {
        return ClipReadResult::UnknownFormat;
    }
    return ClipReadResult::Ok;
}

}  // namespace qv
