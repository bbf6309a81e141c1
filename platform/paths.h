// Helpers for file paths; the separator is '/'.
#pragma once

#include <string>
#include <string_view>

namespace qv {

inline constexpr char PathSeparator = '/';

// Whether two names are equal, letters compared without regard to case (ASCII),
// as extensions and the plug-in pattern are compared.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// Whether text ends with suffix, compared the same way.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix);

// The characters after the last separator; the whole path when it has none.
std::string FileNameOfPath(std::string_view path);

// out = folder, a separator unless folder already ends with one, then name.
// False, with out untouched, when folder or name is empty.
bool JoinPath(std::string_view folder, std::string_view name, std::string& out);

// The folder of the running executable, ending with a separator; empty when the
// system cannot tell.
std::string ExecutableFolder();

// The text up to and including the last separator; "" when there is none.
std::string DirectoryOf(std::string_view path);

// The folder that holds the path ("." for a bare name): where to ask for the
// free space that a file's output will need.
std::string ContainingFolder(std::string_view path);

}  // namespace qv
