// Bounded printf-style message formatting for the texts the program shows and logs.
//
// Supports the conversions %s %d %ld %u %x %c and %%, without flags or widths. The
// format is always a constant of the program and is checked against the argument
// types at compile time. The result holds at most MessageLimit characters.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace qv {

inline constexpr std::size_t MessageLimit = 255;

namespace format_detail {

enum class ArgKind { Text, Signed, Unsigned, Char };

template <typename T>
consteval ArgKind KindOf() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, char>) {
        return ArgKind::Char;
    } else if constexpr (std::is_same_v<U, bool>) {
        static_assert(!std::is_same_v<U, bool>, "format a bool as an integer explicitly");
        return ArgKind::Signed;
    } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
        return std::is_signed_v<U> || std::is_enum_v<U> ? ArgKind::Signed : ArgKind::Unsigned;
    } else {
        static_assert(std::is_convertible_v<const U&, std::string_view>,
                      "message arguments are texts, integers or characters");
        return ArgKind::Text;
    }
}

// Whether a conversion letter accepts an argument of the given kind.
consteval bool Accepts(char conversion, ArgKind kind) {
    switch (conversion) {
        case 's':
            return kind == ArgKind::Text;
        case 'd':
        case 'u':
        case 'x':
            return kind == ArgKind::Signed || kind == ArgKind::Unsigned;
        case 'c':
            return kind == ArgKind::Char;
        default:
            return false;
    }
}

// Walks the format; false when a conversion is unknown or does not match its argument.
consteval bool FormatMatches(std::string_view format, const ArgKind* kinds, std::size_t count) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (++i == format.size())
            return false;
        if (format[i] == '%')
            continue;
        if (format[i] == 'l' && ++i == format.size())
            return false;
        if (used == count || !Accepts(format[i], kinds[used]))
            return false;
        ++used;
    }
    return used == count;
}

using Arg = std::variant<std::string_view, int64_t, uint64_t, char>;

template <typename T>
Arg ToArg(const T& value) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, char>) {
        return value;
    } else if constexpr (std::is_enum_v<U>) {
        return static_cast<int64_t>(value);
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
        return static_cast<int64_t>(value);
    } else if constexpr (std::is_integral_v<U>) {
        return static_cast<uint64_t>(value);
    } else {
        return std::string_view(value);
    }
}

std::string Render(std::string_view format, const Arg* args, std::size_t count);

}  // namespace format_detail

// A format string checked against the types of its arguments.
template <typename... Args>
class MessageFormat {
public:
    template <typename Text>
    requires std::convertible_to<const Text&, std::string_view>
    consteval MessageFormat(const Text& text) : text_(text) {
        constexpr format_detail::ArgKind kinds[sizeof...(Args) + 1] = {
            format_detail::KindOf<Args>()..., format_detail::ArgKind::Text};
        if (!format_detail::FormatMatches(text_, kinds, sizeof...(Args))) {
            // Not a constant expression: makes a mismatched format a compile error.
            throw "message format does not match its arguments";
        }
    }
    std::string_view text() const { return text_; }

private:
    std::string_view text_;
};

// Formats a message the way the program's messages are formatted: at most
// MessageLimit characters, cut there if longer.
template <typename... Args>
std::string FormatMessage(MessageFormat<std::type_identity_t<Args>...> format,
                          const Args&... args) {
    const format_detail::Arg values[sizeof...(Args) + 1] = {format_detail::ToArg(args)...,
                                                            std::string_view()};
    return format_detail::Render(format.text(), values, sizeof...(Args));
}

}  // namespace qv
