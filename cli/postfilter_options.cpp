#include "cli/postfilter_options.h"

#include <map>

namespace qv::cli {

namespace {

// The names of --postfilter.
const std::map<std::string, codec::PostfilterMode>& PostfilterModes() {
    static const std::map<std::string, codec::PostfilterMode> modes{
        {"classic", codec::PostfilterMode::Classic},
        {"learned", codec::PostfilterMode::Learned},
        {"off", codec::PostfilterMode::Off}};
    return modes;
}

}  // namespace

void AddPostfilterOptions(CLI::App& command, PostfilterOptions& options) {
    command
        .add_option("--postfilter", options.postfilter,
                    "The built-in decoder's postfilter: learned (the trained network, the "
                    "default), classic (the adaptive one) or off")
        ->check(CLI::IsMember(PostfilterModes()));
    command.add_flag("--no-postfilter", options.noPostfilter, "The same as --postfilter=off");
}

ClipDecodeOptions DecodeOptionsOf(const PostfilterOptions& options) {
    ClipDecodeOptions decoding;
    decoding.postfilter = options.noPostfilter ? codec::PostfilterMode::Off
                                               : PostfilterModes().at(options.postfilter);
    return decoding;
}

}  // namespace qv::cli
