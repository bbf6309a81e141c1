#include "cli/postfilter_options.h"

namespace qv::cli {

void AddPostfilterOptions(CLI::App& command, PostfilterOptions& options) {
    command
        .add_option("--postfilter", options.postfilter,
                    "The built-in decoder's postfilter: classic (the default) or off")
        ->check(CLI::IsMember({"classic", "off"}));
    command.add_flag("--no-postfilter", options.noPostfilter, "The same as --postfilter=off");
}

ClipDecodeOptions DecodeOptionsOf(const PostfilterOptions& options) {
    ClipDecodeOptions decoding;
    decoding.postfilter = !options.noPostfilter && options.postfilter != "off";
    return decoding;
}

}  // namespace qv::cli
