#include "batch/report_parser.h"

namespace qv {

namespace {

// Reads through a window; every step reports false once the window's end is reached.
class WindowCursor {
public:
    WindowCursor(std::span<const uint8_t> window, std::size_t start)
        : window_(window), position_(start) {}

    std::size_t position() const { return position_; }

    // Separators: zero bytes, LF, CR and spaces.
    bool SkipSeparators() {
        return SkipWhile([](uint8_t c) { return c == 0 || c == '\n' || c == '\r' || c == ' '; });
    }
    bool SkipSpacesAndZeros() {
        return SkipWhile([](uint8_t c) { return c == 0 || c == ' '; });
    }
    // A line break: any mix of CR and zero bytes holding at most one LF.
    bool SkipLineBreak() {
        bool seenLineFeed = false;
        return SkipWhile([&](uint8_t c) {
            if (c == '\n' && !seenLineFeed) {
                seenLineFeed = true;
                return true;
            }
            return c == 0 || c == '\r';
        });
    }
    // The characters up to the next separator (a path), or up to the next LF,
    // CR or zero byte (a field; empty when an LF comes next).
    bool TakePath(std::string& text) {
        return Take(text, [](uint8_t c) { return c != 0 && c != '\n' && c != '\r' && c != ' '; });
    }
    bool TakeField(std::string& text) {
        return Take(text, [](uint8_t c) { return c != 0 && c != '\n' && c != '\r'; });
    }

private:
    template <typename Predicate>
    bool SkipWhile(Predicate inRun) {
        while (position_ < window_.size() && inRun(window_[position_]))
            ++position_;
        return position_ < window_.size();
    }
    template <typename Predicate>
    bool Take(std::string& text, Predicate inRun) {
        const std::size_t begin = position_;
        const bool ended = SkipWhile(inRun);
        text.assign(reinterpret_cast<const char*>(window_.data() + begin), position_ - begin);
        return ended;
    }

    std::span<const uint8_t> window_;
    std::size_t position_;
};

}  // namespace

std::optional<std::size_t> ParseReportEntry(std::span<const uint8_t> window, std::size_t start,
                                            ReportEntry& entry) {
    WindowCursor cursor(window, start);
    ReportEntry parsed;
    const bool complete = cursor.SkipSeparators() && cursor.TakePath(parsed.path) &&
                          cursor.SkipSpacesAndZeros() && cursor.SkipLineBreak() &&
                          cursor.TakeField(parsed.title) && cursor.SkipLineBreak() &&
                          cursor.TakeField(parsed.author) && cursor.SkipLineBreak() &&
                          cursor.TakeField(parsed.copyright);
    if (!complete)
        return std::nullopt;
    if (parsed.path.size() >= ReportPathTooLong)
        parsed.path.clear();
    for (std::string* field : {&parsed.title, &parsed.author, &parsed.copyright}) {
        if (field->size() > ReportFieldLimit)
            field->resize(ReportFieldLimit);
    }
    entry = std::move(parsed);
    return cursor.position();
}

}  // namespace qv
