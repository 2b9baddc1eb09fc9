/*
 * Parsing strips what std::from_chars would refuse and then insists that it consumes the whole
 * rest, while formatting rounds first and builds digits afterwards.
 */
#include "cloud/count_text.h"

#include <cctype>
#include <charconv>

namespace cloud {

std::optional<std::int32_t> parseCount(std::string_view text) {
    // Tested before trimming, so "" counts as 0 but a text of spaces alone gives nullopt.
    if (text.empty()) return 0;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    // from_chars takes a minus but no plus, so the plus was cut off above; without this test "+-5"
    // would pass as -5.
    if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string compactCountText(std::int32_t n) {
    if (n < 1000) return std::to_string(n);
    // Hundredths of a thousand: n / 10, rounded half to even.
    std::int64_t hundredths = n / 10;
    const std::int64_t rest = n % 10;
    if (rest > 5 || (rest == 5 && hundredths % 2 != 0)) ++hundredths;
    std::string text = std::to_string(hundredths / 100);
    const std::int64_t fraction = hundredths % 100;
    if (fraction != 0) {
        text += '.';
        // The tenths digit is written even when it is 0: 1050 gives 105 hundredths and "1.05k",
        // while 1999 rounds to 200 and gives "2k".
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    return text + "k";
}

}  // namespace cloud
