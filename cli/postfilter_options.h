// The postfilter options that qv decode and qv play share.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "encode/clip_decoding.h"

namespace qv::cli {

struct PostfilterOptions {
    std::string postfilter = "learned";
    bool noPostfilter = false;
};

// Adds --postfilter=KIND and --no-postfilter to the subcommand.
void AddPostfilterOptions(CLI::App& command, PostfilterOptions& options);

// The decoding the options ask for.
ClipDecodeOptions DecodeOptionsOf(const PostfilterOptions& options);

}  // namespace qv::cli
