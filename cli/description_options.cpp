// The options that encode, describe and master add share: the description, and --convert.
#include "cli/command.h"
#include "cli/command_parser.h"

namespace qv::cli {

void AddDescriptionOptions(CLI::App& command, DescriptionOptions& options,
                           DescriptionChoices choices) {
    const auto withinLimit = [](const std::string& value) {
        return value.size() > DescriptionTextLimit ? std::string("at most 256 characters")
                                                   : std::string();
    };
    command.add_option("--title", options.title, "Title of the clip")->check(withinLimit);
    command.add_option("--author", options.author, "Author of the clip")->check(withinLimit);
    command.add_option("--copyright", options.copyright, "Copyright line of the clip")
        ->check(withinLimit);
    auto* allow = command.add_flag("--allow-saving", options.allowSaving,
                                   "Let players save the clip as a file");
    if (choices == DescriptionChoices::WithNoSaving) {
        command.add_flag("--no-saving", options.noSaving, "Do not let players save the clip")
            ->excludes(allow);
    } else {
        command
            .add_option("--type", options.type,
                        "Compression type: 1 for the built-in codec, else a plug-in's type "
                        "from 'qv codecs' (default: the settings)")
            ->type_name("N")
            ->check(NumberBetween(1, 65535));
    }
}

void AddConvertOption(CLI::App& command, bool& convert) {
    command.add_flag("--convert", convert,
                     "Convert recordings the encoder does not take as they are (other WAVE "
                     "encodings, rates and channel counts, FLAC, Ogg Vorbis and Opus, MP3, "
                     "AIFF, ...): mixed to mono, resampled to 8000 Hz unless the rate is "
                     "8000, 11025, 22050 or 44100 Hz and the codec takes it; empty "
                     "description fields take the recording's TITLE, ARTIST and COPYRIGHT tags");
}

void ApplyDescriptionOptions(const DescriptionOptions& options, ClipDescription& description) {
    if (options.title)
        description.Title = *options.title;
    if (options.author)
        description.Author = *options.author;
    if (options.copyright)
        description.Copyright = *options.copyright;
    if (options.allowSaving)
        description.CopyByte = 1;
    if (options.noSaving)
        description.CopyByte = 0;
    if (options.type)
        description.CompressionType = *options.type;
}

}  // namespace qv::cli
