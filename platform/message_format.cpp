#include "platform/message_format.h"

#include <charconv>

namespace qv::format_detail {

namespace {

void AppendNumber(std::string& out, const Arg& arg, char conversion) {
    char digits[24];
    const int base = conversion == 'x' ? 16 : 10;
    std::to_chars_result result{};
    if (const auto* value = std::get_if<int64_t>(&arg)) {
        // %u and %x show a negative 32-bit value as its unsigned bit pattern.
        if (conversion == 'd') {
            result = std::to_chars(digits, digits + sizeof digits, *value, base);
        } else {
            result =
                std::to_chars(digits, digits + sizeof digits, static_cast<uint32_t>(*value), base);
        }
    } else {
        result = std::to_chars(digits, digits + sizeof digits, std::get<uint64_t>(arg), base);
    }
    out.append(digits, result.ptr);
}

}  // namespace

std::string Render(std::string_view format, const Arg* args, std::size_t count) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size() && out.size() < MessageLimit; ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out.push_back(format[i]);
            continue;
        }
        char conversion = format[++i];
        if (conversion == 'l' && i + 1 < format.size())
            conversion = format[++i];
        if (conversion == '%') {
            out.push_back('%');
        } else if (next < count) {
            const Arg& arg = args[next++];
            if (conversion == 's') {
                out.append(std::get<std::string_view>(arg));
            } else if (conversion == 'c') {
                out.push_back(std::get<char>(arg));
            } else {
                AppendNumber(out, arg, conversion);
            }
        }
    }
    if (out.size() > MessageLimit)
        out.resize(MessageLimit);
    return out;
}

}  // namespace qv::format_detail
