#include "platform/paths.h"

namespace qv {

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

std::string DirectoryOf(std::string_view path) {
    const auto separator = path.rfind(PathSeparator);
    return separator == std::string_view::npos ? std::string()
                                               : std::string(path.substr(0, separator + 1));
}

std::size_t LowerFileName(std::string_view path) {
    const auto separator = path.rfind(PathSeparator);
    return separator == std::string_view::npos ? 0 : separator + 1;
}

std::string DriveLetterOf(std::string_view path) {
    std::string folder = DirectoryOf(path);
    return folder.empty() ? std::string(".") : folder;
}

}  // namespace qv
