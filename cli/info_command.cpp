// qv info: prints the header fields of clips.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/app_setup.h"
#include "cli/command.h"
#include "cli/console_host.h"
#include "cli/console_messages.h"
#include "codec/constants.h"
#include "encode/app_state.h"
#include "encode/builtin_codec.h"
#include "encode/clip_header.h"
#include "encode/encode_clip.h"
#include "platform/buffered_file.h"

namespace qv::cli {

namespace {

struct InfoOptions {
    bool json = false;
    std::vector<std::string> clips;
};

// The number of continuation bytes a UTF-8 lead byte announces, or -1.
int Utf8Continuations(unsigned char lead) {
    if (lead < 0x80)
        return 0;
    if ((lead & 0xE0) == 0xC0)
        return 1;
    if ((lead & 0xF0) == 0xE0)
        return 2;
    if ((lead & 0xF8) == 0xF0)
        return 3;
    return -1;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int extra = Utf8Continuations(static_cast<unsigned char>(text[i]));
        if (extra < 0 || static_cast<std::size_t>(extra) >= text.size() - i)
            return false;
        for (int k = 0; k < extra; ++k) {
            if ((static_cast<unsigned char>(text[++i]) & 0xC0) != 0x80)
                return false;
        }
    }
    return true;
}

// A JSON string; texts that are not UTF-8 are taken as Latin-1.
std::string JsonString(std::string_view text) {
    const bool utf8 = IsValidUtf8(text);
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || (byte >= 0x80 && !utf8)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// What the header leaves to the codec: its name and the size of its frames;
// empty when the clip's plug-in is not installed or does not say.
struct CodecFacts {
    std::string name;
    std::string frameBytes;
};

// A plug-in is asked for its frames' size as the encoder would ask it, for
// 8000 Hz 16-bit input.
std::string PluginFrameBytes(AppState& state, ClipHeader header) {
    std::string frameBytes;
    int32_t samplesPerFrame = 0;
    int32_t bytesPerFrame = 0;
    if (BindPluginCodec(state, header) &&
        state.ActiveCodec.codec->InitEncoder(8000, 16, samplesPerFrame, bytesPerFrame) != -1) {
        if (bytesPerFrame > 0)
            frameBytes = std::to_string(bytesPerFrame);
        if (state.ActiveCodec.codec->HasFreeEncoder())
            state.ActiveCodec.codec->FreeEncoder();
    }
    state.ActiveCodec.codec.reset();
    state.ActiveCodec.library.Release();
    return frameBytes;
}

CodecFacts CodecFactsOf(AppState& state, const ClipHeader& header) {
    if (header.CompressionType == 1)
        return {std::string(BuiltinCodecName), std::to_string(codec::FrameBytes)};
    for (const CodecEntry& entry : state.Codecs) {
        if (entry.TypeCode == header.CompressionType)
            return {entry.DisplayName, PluginFrameBytes(state, header)};
    }
    return {};
}

// The clip's length in seconds with two decimals, from its data length and its
// bytes per minute; empty when the header gives no rate.
std::string DurationSeconds(const ClipHeader& header) {
    if (header.BytesPerMinute == 0)
        return {};
    const uint64_t hundredths = uint64_t{header.DataLength} * 6000 / header.BytesPerMinute;
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%02llu",
                  static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned long long>(hundredths % 100));
    return text;
}

void PrintFields(const std::string& path, const ClipHeader& header, const CodecFacts& codec,
                 bool json) {
    const std::pair<const char*, std::string> numbers[] = {
        {"version", std::to_string(header.Version)},
        {"header-length", std::to_string(header.HeaderLength)},
        {"compression-type", std::to_string(header.CompressionType)},
        {"header-constant", std::to_string(header.HeaderConstant)},
        {"bytes-per-minute", std::to_string(header.BytesPerMinute)},
        {"data-length", std::to_string(header.DataLength)},
    };
    const std::pair<const char*, const std::string*> texts[] = {
        {"title", &header.Title},
        {"author", &header.Author},
        {"copyright", &header.Copyright},
        {"spare-text", &header.SpareText},
    };
    const std::string copyByte = std::to_string(header.CopyByte);
    const std::string duration = DurationSeconds(header);
    if (json) {
        const auto numberOrNull = [](const std::string& value) {
            return value.empty() ? std::string("null") : value;
        };
        std::string line = "{\"file\": " + JsonString(path);
        for (const auto& [key, value] : numbers)
            line += std::string(", \"") + key + "\": " + value;
        for (const auto& [key, value] : texts) {
            line += std::string(", \"") + key + "\": " + JsonString(*value);
        }
        line += ", \"copy-byte\": " + copyByte + ", \"codec-id\": " + JsonString(header.CodecId);
        line += ", \"duration-seconds\": " + numberOrNull(duration);
        line += ", \"codec\": " + (codec.name.empty() ? "null" : JsonString(codec.name));
        line += ", \"frame-bytes\": " + numberOrNull(codec.frameBytes);
        std::printf("%s}\n", line.c_str());
        return;
    }
    std::printf("file: %s\n", path.c_str());
    for (const auto& [key, value] : numbers)
        std::printf("%s: %s\n", key, value.c_str());
    for (const auto& [key, value] : texts)
        std::printf("%s: %s\n", key, value->c_str());
    std::printf("copy-byte: %s\ncodec-id: %s\n", copyByte.c_str(), header.CodecId.c_str());
    const auto orUnknown = [](const std::string& value) {
        return value.empty() ? "unknown" : value.c_str();
    };
    std::printf("duration-seconds: %s\ncodec: %s\nframe-bytes: %s\n", orUnknown(duration),
                orUnknown(codec.name), orUnknown(codec.frameBytes));
}

// Prints one clip's block; false when it could not be read as a clip.
bool PrintClipInfo(AppState& state, const std::string& path, bool json, bool first) {
    int errorCode = 0;
    auto file = BufferedFile::Open(path, FileMode::Read, &errorCode);
    if (!file) {
        PrintFileError(path, "Could not open file", errorCode);
        return false;
    }
    ClipHeader header;
    switch (ReadClipHeader(*file, header)) {
        case ClipReadResult::Ok:
            break;
        case ClipReadResult::UnknownFormat:
            PrintFileError(path, "This file has unknown format");
            return false;
        case ClipReadResult::ReadFailed:
            PrintFileError(path, "Could not read file", file->lastError());
            return false;
    }
    if (!first && !json)
        std::printf("\n");
    PrintFields(path, header, CodecFactsOf(state, header), json);
    return true;
}

}  // namespace

void AddInfoCommand(CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<InfoOptions>();
    CLI::App* info = app.add_subcommand(
        "info", "Print the header fields of clips, their duration, codec and frames' size");
    info->add_flag("--json", options->json, "One JSON object per clip, one per line");
    info->add_option("CLIP.QV", options->clips, "Clip files")->required();
    info->callback([options, &context] {
        ConsoleHost host;
        AppState state(host);
        SetUpAppState(state, context.options);
        bool first = true;
        for (const std::string& path : options->clips) {
            if (PrintClipInfo(state, path, options->json, first)) {
                first = false;
            } else {
                context.exitStatus = ExitSomeFailed;
            }
        }
    });
}

}  // namespace qv::cli
