#include "platform/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/file_system.h"
#include "platform/pending_file.h"

namespace qv {

namespace {

// The file's lines without their '\n'; a '\r' before it stays part of the line.
struct IniLines {
    std::vector<std::string> lines;
    bool crlf = false;  // the file ends its lines with CR LF; new lines do the same
};

bool LoadLines(const std::string& path, IniLines& file) {
    std::string text;
    if (!ReadWholeFile(path, text))
        return false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        file.lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    file.crlf = !file.lines.empty() && !file.lines[0].empty() && file.lines[0].back() == '\r';
    return true;
}

std::string_view Trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Section and key names are compared without regard to case.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// The name of a "[section]" line, or nothing for other lines.
std::optional<std::string_view> SectionOfLine(std::string_view line) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() != '[')
        return std::nullopt;
    const std::size_t close = text.find(']');
    return Trim(text.substr(1, close == std::string_view::npos ? close : close - 1));
}

bool IsComment(std::string_view line) {
    const std::string_view text = Trim(line);
    return !text.empty() && (text.front() == ';' || text.front() == '#');
}

// The key of a "key=value" line, or nothing for headers, comments and other lines.
std::optional<std::string_view> KeyOfLine(std::string_view line) {
    if (IsComment(line) || SectionOfLine(line))
        return std::nullopt;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(0, equals));
}

// Lines [begin, end) of the first section with this name; begin is the header.
struct SectionRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

std::optional<SectionRange> FindSection(const IniLines& file, std::string_view section) {
    const std::size_t count = file.lines.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto name = SectionOfLine(file.lines[i]);
        if (!name || !SameName(*name, section))
            continue;
        std::size_t end = i + 1;
        while (end < count && !SectionOfLine(file.lines[end]))
            ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

// The index of the key's line within the section, or nothing.
std::optional<std::size_t> FindKey(const IniLines& file, SectionRange range, std::string_view key) {
    for (std::size_t i = range.begin + 1; i < range.end; ++i) {
        const auto name = KeyOfLine(file.lines[i]);
        if (name && SameName(*name, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> FindValue(const std::string& path, std::string_view section,
                                     std::string_view key) {
    IniLines file;
    if (!LoadLines(path, file))
        return std::nullopt;
    const auto range = FindSection(file, section);
    const auto line = range ? FindKey(file, *range, key) : std::nullopt;
    if (!line)
        return std::nullopt;
    const std::string& text = file.lines[*line];
    std::string_view value = Trim(std::string_view(text).substr(text.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// The value as it must be stored so that reading gives it back unchanged.
std::string StoredValue(std::string_view value) {
    std::string stored(value);
    for (char& c : stored) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    const bool quoteNeeded = !stored.empty() && (Trim(stored).size() != stored.size() ||
                                                 stored.front() == '"' || stored.front() == '\'');
    if (quoteNeeded) {
        stored.insert(stored.begin(), '"');
        stored.push_back('"');
    }
    return stored;
}

// Writes text to a pending file beside target that then replaces it, so the
// file is never half written; it keeps the mode, owner and group of the file
// it replaces.
bool ReplaceContents(const std::string& target, const std::string& text) {
    auto pending = PendingFile::CreateBeside(target);
    if (!pending)
        return false;
    const auto size = static_cast<int32_t>(text.size());
    return text.size() <= INT32_MAX && pending->file().Write(text.data(), size) == size &&
           pending->Commit().ok();
}

// One line of the file: the parts joined, then CR when the file uses CR LF.
std::string Line(std::initializer_list<std::string_view> parts, bool cr) {
    std::string line;
    for (std::string_view part : parts)
        line.append(part);
    if (cr)
        line.push_back('\r');
    return line;
}

void SetKey(IniLines& file, std::string_view section, std::string_view key,
            std::string_view value) {
    const std::string stored = StoredValue(value);
    const auto range = FindSection(file, section);
    if (!range) {
        if (!file.lines.empty() && !Trim(file.lines.back()).empty())
            file.lines.push_back(Line({}, file.crlf));
        file.lines.push_back(Line({"[", section, "]"}, file.crlf));
        file.lines.push_back(Line({key, "=", stored}, file.crlf));
        return;
    }
    if (const auto line = FindKey(file, *range, key)) {
        std::string& text = file.lines[*line];
        const bool hadCr = !text.empty() && text.back() == '\r';
        text = Line({*KeyOfLine(text), "=", stored}, hadCr);  // the key keeps its spelling
        return;
    }
    std::size_t at = range->end;
    while (at > range->begin + 1 && Trim(file.lines[at - 1]).empty())
        --at;
    file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(at),
                      Line({key, "=", stored}, file.crlf));
}

}  // namespace

std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view fallback, std::size_t maxLength) {
    const auto value = FindValue(path, section, key);
    return std::string(value ? std::string_view(*value) : fallback).substr(0, maxLength);
}

int32_t ReadIniInt(const std::string& path, std::string_view section, std::string_view key,
                   int32_t fallback) {
    const auto value = FindValue(path, section, key);
    if (!value || value->empty())
        return fallback;
    std::size_t i = 0;
    const bool negative = (*value)[0] == '-';
    if ((*value)[0] == '-' || (*value)[0] == '+')
        ++i;
    uint32_t number = 0;
    for (; i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9'; ++i)
        number = number * 10u + static_cast<uint32_t>((*value)[i] - '0');
    return static_cast<int32_t>(negative ? 0u - number : number);
}

bool WriteIniString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value) {
    if (path.empty())
        return false;
    const std::string target = FileNamedBy(path);
    IniLines file;
    if (!LoadLines(target, file) && ::access(target.c_str(), F_OK) == 0)
        return false;  // it exists but cannot be read: do not overwrite what it holds
    SetKey(file, section, key, value);
    std::string text;
    for (const std::string& line : file.lines)
        text += line + "\n";
    return ReplaceContents(target, text);
}

}  // namespace qv
