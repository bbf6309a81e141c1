#include "platform/paths.h"

#include <unistd.h>

#include <algorithm>

namespace qv {

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string FileNameOfPath(std::string_view path) {
    const auto separator = path.rfind(PathSeparator);
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

bool JoinPath(std::string_view folder, std::string_view name, std::string& out) {
    if (folder.empty() || name.empty())
        return false;
    std::string joined(folder);
    if (joined.back() != PathSeparator)
        joined.push_back(PathSeparator);
    joined.append(name);
    out = std::move(joined);
    return true;
}

std::string ExecutableFolder() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length <= 0)
            return {};
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            break;
        }
        path.resize(path.size() * 2);  // the name may have been cut: try a larger buffer
    }
    const auto separator = path.rfind(PathSeparator);
    if (path.front() != PathSeparator || separator == std::string::npos)
        return {};
    return path.substr(0, separator + 1);
}

std::string DirectoryOf(std::string_view path) {
    const auto separator = path.rfind(PathSeparator);
    return separator == std::string_view::npos ? std::string()
                                               : std::string(path.substr(0, separator + 1));
}

std::string ContainingFolder(std::string_view path) {
    std::string folder = DirectoryOf(path);
    return folder.empty() ? std::string(".") : folder;
}

}  // namespace qv
