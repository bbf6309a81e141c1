#include "cli/console_messages.h"

#include <array>
#include <optional>

#include "cli/library_chatter.h"
#include "platform/file_errors.h"

namespace qv::cli {

namespace {

// What stands between the two parts of a text.
enum class Middle {
    File,     // the file's name
    Dropped,  // a number or the command line: the detail names the file
    None,     // nothing: the text is the first part alone, the detail names the file
};

// How a text of the work reads on the console: the text is Before, then the
// middle, then After; What says what happened to the file. Where the detail's
// action says what failed ("cannot create a file in clips"), it is the better
// What.
struct Wording {
    std::string_view before;
    std::string_view after;
    std::string_view what;
    Middle middle = Middle::File;
    bool actionIsWhat = false;
};

constexpr std::array Wordings{
    Wording{"Could not open file ", ".", "cannot be opened", Middle::File, true},
    Wording{"Could not create file ", ".", "cannot be created", Middle::File, true},
    Wording{"Could not read file ", ".", "cannot be read"},
    Wording{"Could not rewrite file ", ".", "cannot be rewritten"},
    Wording{"Can not find file ", "", "cannot be found"},
    Wording{"Not a valid ", " format file.", "is not in an input format qv reads"},
    Wording{"File error (mmioDescend returned ", ").", "cannot be read as a WAVE file",
            Middle::Dropped},
    Wording{"File error (mmioRead failed).", "", "cannot be read as a WAVE file", Middle::None},
    Wording{"Can not open file", "", "cannot be opened", Middle::None},
    Wording{"Could not open file", "", "cannot be opened", Middle::None},
    Wording{"This file has unknown format", "", "is not a clip: its header is of an unknown format",
            Middle::None},
    Wording{"Insufficient free disk space for encoding process.", "", "cannot be written",
            Middle::None},
    Wording{"Wrong parameter ", "", "cannot be encoded", Middle::Dropped},
};

// What a "File NAME ..." text says of its file, after the name.
constexpr std::array FilePredicates{
    std::string_view{" is not a PCM wave file"},
    std::string_view{" uses an unsupported "},
    std::string_view{" is not monaural"},
    std::string_view{" has wrong length"},
    std::string_view{" has no samples"},
    std::string_view{" would overwrite the clip of "},
    std::string_view{" could not be converted: "},
    std::string_view{" is not a supported AU file"},
    std::string_view{" already exists"},
    std::string_view{" can't be encoded"},
    std::string_view{" is busy now"},
};

// The reasons of the sound file library that say something else than they mean.
struct ReasonWording {
    std::string_view library;
    std::string_view meant;
};
constexpr std::array ReasonWordings{
    ReasonWording{"File does not exist or is not a regular file (possibly a pipe?)",
                  "it is too short or damaged to be read as a sound file"},
};

struct Parsed {
    std::string file;
    std::string what;
    bool actionTaken = false;
};

std::string_view WithoutFinalStop(std::string_view text) {
    if (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    return text;
}

std::optional<Parsed> ByTable(std::string_view text, const FailureDetail& detail) {
    for (const Wording& wording : Wordings) {
        if (wording.middle == Middle::None
                ? text != wording.before
                : !(text.starts_with(wording.before) && text.ends_with(wording.after) &&
                    text.size() > wording.before.size() + wording.after.size()))
            continue;
        Parsed parsed;
        if (wording.middle == Middle::File) {
            parsed.file = std::string(text.substr(
                wording.before.size(), text.size() - wording.before.size() - wording.after.size()));
        } else {
            if (detail.file.empty())
                return std::nullopt;  // nothing to name: the text stays as it is
            parsed.file = detail.file;
        }
        parsed.actionTaken = wording.actionIsWhat && !detail.action.empty();
        parsed.what = parsed.actionTaken ? detail.action : std::string(wording.what);
        return parsed;
    }
    return std::nullopt;
}

// "File NAME is not monaural." reads "NAME: is not monaural".
std::optional<Parsed> ByFilePredicate(std::string_view text, const FailureDetail& detail) {
    constexpr std::string_view prefix = "File ";
    if (!text.starts_with(prefix))
        return std::nullopt;
    const std::string_view rest = text.substr(prefix.size());
    std::size_t nameEnd = std::string_view::npos;
    if (!detail.file.empty() && rest.starts_with(detail.file + " ")) {
        nameEnd = detail.file.size();
    } else {
        for (const std::string_view predicate : FilePredicates)
            nameEnd = std::min(nameEnd, rest.find(predicate));
    }
    if (nameEnd == std::string_view::npos || nameEnd == 0)
        return std::nullopt;
    return Parsed{std::string(rest.substr(0, nameEnd)),
                  std::string(WithoutFinalStop(rest.substr(nameEnd + 1))), false};
}

std::string Reason(std::string_view action) {
    action = WithoutFinalStop(action);
    for (const ReasonWording& wording : ReasonWordings) {
        if (action.ends_with(wording.library))
            return std::string(action.substr(0, action.size() - wording.library.size())) +
                   std::string(wording.meant);
    }
    return std::string(action);
}

}  // namespace

std::string ConsoleMessage(std::string_view text, const FailureDetail& detail,
                           std::string_view caption) {
    std::optional<Parsed> parsed = ByTable(text, detail);
    if (!parsed)
        parsed = ByFilePredicate(text, detail);
    std::string line = "qv: ";
    if (parsed) {
        line += parsed->file + ": ";
    } else if (!detail.file.empty() && text.find(detail.file) == std::string_view::npos) {
        line += detail.file + ": ";
    }
    if (caption != "Error") {
        for (char c : caption)
            line += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        line += ": ";
    }
    line += parsed ? Reason(parsed->what) : std::string(text);
    if (!detail.action.empty() && !(parsed && parsed->actionTaken))
        line += ": " + Reason(detail.action);
    if (detail.errorCode != 0)
        line += std::string(": ") + ErrorText(detail.errorCode);
    return line;
}

void PrintMessage(std::FILE* errors, std::string_view text, const FailureDetail& detail,
                  std::string_view caption) {
    const std::string line = ConsoleMessage(text, detail, caption);
    std::fprintf(errors, "%s\n", line.c_str());
    std::fflush(errors);
}

void PrintFileError(const std::string& file, std::string_view reason, int errorCode) {
    PrintMessage(MessageStream(), reason, {file, errorCode, {}});
}

}  // namespace qv::cli
