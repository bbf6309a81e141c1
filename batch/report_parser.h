// The entries of a report file: a path, then its Title, Author and Copyright
// lines. The parser works on a window of the file and tells an entry that runs
// past the window's end from a complete one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qv {

struct ReportEntry {
    std::string path;  // "" when the path was too long for a record
    std::string title;
    std::string author;
    std::string copyright;
};

// Longest Title, Author or Copyright kept; longer ones are cut.
inline constexpr std::size_t ReportFieldLimit = 256;
// Paths this long or longer do not fit a record and become "".
inline constexpr std::size_t ReportPathTooLong = 255;

// Parses the entry whose leading separators start at offset start. Returns the
// offset just past it (where the character that ends its Copyright field is),
// or nullopt when the entry runs past the end of the window.
std::optional<std::size_t> ParseReportEntry(std::span<const uint8_t> window, std::size_t start,
                                            ReportEntry& entry);

}  // namespace qv
