/*
 * Conversions between text and numbers that follow Python's rules for float(), int(), repr() and
 * round(), together with a few helpers for fixed decimals and floored remainders. Text on its way
 * in is first normalised to trimmed ASCII, then split by a shared digit reader that drops
 * underscores; floats are rebuilt as one scientific literal for from_chars, and integers stay
 * digit strings until a range check. On the way out, to_chars supplies the digits and the code
 * here only lays them out. Rounding to decimals goes through the same fixed text, so printed and
 * rounded values agree. The functions share no mutable state; bad input is reported by exceptions.
 */
#include "common/value/numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include <unicode/uchar.h>

#include "common/core/errors.hpp"
#include "common/text/utf8.hpp"
#include "common/value/detail/internal.hpp"
#include "common/value/py.hpp"

namespace kal::py {

namespace {

// Beyond these decimal exponents every double has overflowed or underflowed,
// so the digits need not reach from_chars at all.
constexpr std::int64_t kExponentLimit = 400;
// Exponent digits are read saturating here; anything larger behaves the same.
constexpr std::int64_t kExponentSaturation = 1'000'000'000'000LL;
// A double's exact decimal expansion ends before this many places.
constexpr int kMaxUsefulDecimals = 1100;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Python's Py_ISSPACE: the white space left after the Unicode spaces have
// been turned into ' '.  The ASCII separators 0x1C-0x1F are not in it, so a
// number surrounded by them does not convert, as in Python.
bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text as Python's number parsers see it: non-ASCII decimal digits of any
// script become ASCII digits, non-ASCII white space becomes ' ', and the
// surrounding white space is removed.  nullopt when another non-ASCII
// character (or an invalid byte) is present.
std::optional<std::string> ascii_number_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        // DEL (0x7F) is left out of this fast path on purpose of the bound: it goes through the
        // decoder, finds no digit value below and refuses the text. Other ASCII is copied
        // unchecked, since the parsers judge it later.
        if (byte < 0x7F) {
            out.push_back(static_cast<char>(byte));
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        const char32_t cp = utf8::next(text, pos);
        // A real U+FFFD takes three bytes in UTF-8, so a step of a single byte tells an
        // undecodable byte from that character.
        if (cp == utf8::kReplacement && pos - start == 1) {
            return std::nullopt;
        }
        if (cp >= 0x80 && utf8::py_isspace(cp)) {
            out.push_back(' ');
            continue;
        }
        // ICU gives the decimal value for digits of any script, so U+0663 (Arabic-Indic three)
        // becomes '3', and -1 for characters that are not decimal digits.
        const int digit = cp >= 0x80 ? u_charDigitValue(static_cast<UChar32>(cp)) : -1;
        if (digit < 0 || digit > 9) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>('0' + digit));
    }
    // Trimming comes after the translation so that Unicode spaces at the ends go too. Spaces
    // between characters stay and make the parsers fail; a text of nothing but spaces comes back
    // empty, not as nullopt, so callers test for both.
    std::size_t begin = 0;
    std::size_t end = out.size();
    while (begin < end && is_ascii_space(out[begin])) {
        ++begin;
    }
    while (end > begin && is_ascii_space(out[end - 1])) {
        --end;
    }
    return out.substr(begin, end - begin);
}

// None means no digit stood at the position, and nothing was consumed; whether that is an error is
// up to the caller, as in ".5" or "5.". Bad means a misplaced underscore after at least one digit,
// with part of the run already appended.
enum class DigitRun { None, Ok, Bad };

// Digits with single underscores between them, appended to `out` without the
// underscores.
DigitRun read_digits(const std::string& s, std::size_t& pos, std::string& out) {
    if (pos >= s.size() || !is_ascii_digit(s[pos])) {
        return DigitRun::None;
    }
    while (pos < s.size()) {
        if (is_ascii_digit(s[pos])) {
            out.push_back(s[pos]);
            ++pos;
        } else if (s[pos] == '_') {
            // An underscore counts only with a digit on both sides: the one before is certain
            // here, the one after is checked. "1_000" gives "1000", while "1_" and "1__0" are Bad.
            if (pos + 1 >= s.size() || !is_ascii_digit(s[pos + 1])) {
                return DigitRun::Bad;
            }
            ++pos;
        } else {
            break;
        }
    }
    return DigitRun::Ok;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The value of the parsed parts: sign, significant digits and the power of ten
// of the last digit.
double compose_float(bool negative, const std::string& digits, std::int64_t exponent) {
    // Leading zeros must go before the magnitude is estimated, or "0.001" would seem larger than
    // it is. With no other digit the result is a zero that keeps its sign, whatever the exponent.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return negative ? -0.0 : 0.0;
    }
    const std::string significant = digits.substr(first);
    // The exponent once the point stands after the first significant digit. For "12.5" the digits
    // are "125" and the exponent -1, so adjusted is -1 + 3 - 1 = 1 and the text becomes "1.25e1".
    const std::int64_t adjusted = exponent + static_cast<std::int64_t>(significant.size()) - 1;
    double magnitude = 0.0;
    // Below the negative limit neither branch runs, and magnitude stays 0.0.
    if (adjusted > kExponentLimit) {
        magnitude = std::numeric_limits<double>::infinity();
    } else if (adjusted >= -kExponentLimit) {
        std::string text;
        text.reserve(significant.size() + 8);
        text.push_back(significant[0]);
        if (significant.size() > 1) {
            text.push_back('.');
            text.append(significant, 1, std::string::npos);
        }
        text += 'e' + std::to_string(adjusted);
        const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
        // from_chars leaves its output unchanged when out of range, so the sign of the exponent
        // decides between overflow and underflow; Python's float() gives inf or 0.0 here rather
        // than an error.
        if (result.ec == std::errc::result_out_of_range) {
            magnitude = adjusted > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
    }
    return negative ? -magnitude : magnitude;
}

std::optional<double> parse_float_text(std::string_view text) {
    const std::optional<std::string> ascii = ascii_number_text(text);
    if (!ascii || ascii->empty()) {
        return std::nullopt;
    }
    const std::string& s = *ascii;
    std::size_t pos = 0;
    bool negative = false;
    // The text is not empty, so this index is valid. After a lone sign the rest is empty, matches
    // no word and no digits, and is refused further down.
    if (s[pos] == '+' || s[pos] == '-') {
        negative = s[pos] == '-';
        ++pos;
    }
    const std::string word = lower_ascii(std::string_view(s).substr(pos));
    if (word == "inf" || word == "infinity") {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    if (word == "nan") {
        return negative ? -std::numeric_limits<double>::quiet_NaN()
                        : std::numeric_limits<double>::quiet_NaN();
    }
    // Whole and fractional digits go into one string, and the fraction's length is taken off the
    // exponent at the end. "12.5e3" gives "125" with 3 - 1 = 2, which is 125 * 10^2 = 12500.
    std::string digits;
    const DigitRun whole = read_digits(s, pos, digits);
    if (whole == DigitRun::Bad) {
        return std::nullopt;
    }
    std::size_t fraction_length = 0;
    DigitRun fraction = DigitRun::None;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        const std::size_t before = digits.size();
        fraction = read_digits(s, pos, digits);
        if (fraction == DigitRun::Bad) {
            return std::nullopt;
        }
        fraction_length = digits.size() - before;
    }
    // One side of the point may be empty, but not both: "5." and ".5" pass, "." and "e5" do not.
    if (whole == DigitRun::None && fraction == DigitRun::None) {
        return std::nullopt;
    }
    std::int64_t exponent = 0;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        bool exponent_negative = false;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
            exponent_negative = s[pos] == '-';
            ++pos;
        }
        std::string exponent_digits;
        if (read_digits(s, pos, exponent_digits) != DigitRun::Ok) {
            return std::nullopt;
        }
        for (const char c : exponent_digits) {
            // Capping at each step keeps the product within 64 bits however many exponent digits
            // there are, and leaves room for the later arithmetic with the digit count.
            exponent = std::min(kExponentSaturation, exponent * 10 + (c - '0'));
        }
        if (exponent_negative) {
            exponent = -exponent;
        }
    }
    // Anything left over, such as the "x" of "1.5x" or an inner space, makes the whole text
    // invalid; there is no partial result.
    if (pos != s.size()) {
        return std::nullopt;
    }
    return compose_float(negative, digits, exponent - static_cast<std::int64_t>(fraction_length));
}

// Python's "%.200R": the repr cut to 200 code points.
std::string truncated_repr(std::string_view text) {
    const std::string repr = py_repr_text(text);
    std::size_t pos = 0;
    std::size_t count = 0;
    // Counting with the decoder makes the cut fall between characters, never inside a multibyte
    // sequence.
    while (pos < repr.size() && count < 200) {
        utf8::next(repr, pos);
        ++count;
    }
    return repr.substr(0, pos);
}

std::string nonfinite_text(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    return value < 0 ? "-inf" : "inf";
}

} // namespace

// Adds one to a string of decimal digits in place. Trailing nines turn to zeros and the digit
// before them goes up: "199" becomes "200". If every digit was a nine the string grows by one,
// "99" to "100", so callers can't rely on its length.
void detail::increment_digits(std::string& digits) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') {
        digits[--i] = '0';
    }
    if (i == 0) {
        digits.insert(digits.begin(), '1');
    } else {
        ++digits[i - 1];
    }
}

// Throws ValueError for text that is no number and, if the options say so, for inf and nan.
double py_float(std::string_view text, const FloatOptions& options) {
    std::string replaced;
    if (options.comma_as_point) {
        replaced = std::string(text);
        for (char& c : replaced) {
            if (c == ',') {
                c = '.';
            }
        }
        // From here the view points into the local copy, which lives to the end of the function.
        // An error message therefore shows the text with its commas already replaced.
        text = replaced;
    }
    const std::optional<double> value = parse_float_text(text);
    if (!value || (options.reject_nonfinite && !std::isfinite(*value))) {
        throw ValueError("could not convert string to float: " + py_repr_text(text));
    }
    return *value;
}

// Returns the checked digits as text, so integers of any length pass. Underscores are removed and
// a plus sign is dropped, but a minus sign and leading zeros stay: " -0_07 " gives "-007".
std::string py_int_digits(std::string_view text) {
    const auto invalid = [&]() {
        return ValueError("invalid literal for int() with base 10: " + truncated_repr(text));
    };
    const std::optional<std::string> ascii = ascii_number_text(text);
    if (!ascii || ascii->empty()) {
        throw invalid();
    }
    const std::string& s = *ascii;
    std::size_t pos = 0;
    bool negative = false;
    if (s[pos] == '+' || s[pos] == '-') {
        negative = s[pos] == '-';
        ++pos;
    }
    std::string digits = negative ? "-" : "";
    // None is an error here, unlike in a float's parts: a sign alone or an empty run is no
    // integer.
    if (read_digits(s, pos, digits) != DigitRun::Ok || pos != s.size()) {
        throw invalid();
    }
    return digits;
}

std::int64_t py_int(std::string_view text) {
    std::string digits = py_int_digits(text);
    const bool negative = digits.starts_with('-');
    if (negative) {
        digits.erase(0, 1);
    }
    // The negative range reaches one further, to 2^63, so the magnitude is gathered unsigned and
    // checked against the limit of its sign.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t magnitude = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests magnitude * 10 + digit > limit without computing it, so nothing wraps. For
        // 9223372036854775808 the last step compares 922337203685477580 with (2^63 - 1 - 8) / 10 =
        // 922337203685477579 and throws; with a minus sign the bound is 922337203685477580 and the
        // value fits.
        if (magnitude > (limit - digit) / 10) {
            throw OverflowError("Python int too large to convert to C long");
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // -2^63 has no positive counterpart; wrap-around arithmetic gives it.
        return static_cast<std::int64_t>(~magnitude + 1);
    }
    return static_cast<std::int64_t>(magnitude);
}

// Finds the smallest number of decimals whose decimal value reads back as exactly this double, or
// nullopt if none is found in range. For 0.25, zero places give 0 and one place gives 0.2, but two
// give 25 / 100 == 0.25, so the answer is 2. The sign is ignored; zero gives nullopt.
std::optional<int> fewest_places(double value, int max_places) {
    static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    const double size = std::fabs(value);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(size >= 1e-3 && size < 1e15)) {
        return std::nullopt;
    }
    // The bound of 10 is the size of kScale and holds whatever max_places asks for.
    for (int places = 0; places <= max_places && places < 10; ++places) {
        const double scaled = size * kScale[places];
        if (scaled >= 0x1p50) {
            return std::nullopt;
        }
        // Below 2^50, adding 2^52 leaves no bit under the units: the sum is
        // rounded to a whole number as nearbyint rounds, without its call.
        const double whole = (scaled + 0x1p52) - 0x1p52;
        // Both operands are exact, so the division is correctly rounded and yields the double
        // nearest to that decimal; equality is therefore a true round trip and needs no tolerance.
        if (whole / kScale[places] == size) {
            return places;
        }
    }
    return std::nullopt;
}

std::string py_repr_float(double value) {
    if (!std::isfinite(value)) {
        return nonfinite_text(value);
    }
    // Without a precision, to_chars writes the shortest digits that read back as the same value,
    // at most 17 of them, so 64 bytes are ample.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // sci is "[-]d[.ddd]e[+-]XX": split it into sign, digits and exponent.
    std::size_t pos = 0;
    std::string out;
    if (sci[pos] == '-') {
        out.push_back('-');
        ++pos;
    }
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (std::size_t i = pos; i < e_pos; ++i) {
        if (sci[i] != '.') {
            digits.push_back(sci[i]);
        }
    }
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so a '+' is skipped along with the 'e'.
    std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);
    const int n = static_cast<int>(digits.size());
    // Python's repr turns to scientific form outside 1e-4 to 1e16, with at least two exponent
    // digits: 1e16 is "1e+16" and 0.00001 is "1e-05".
    if (exponent < -4 || exponent >= 16) {
        out.push_back(digits[0]);
        if (n > 1) {
            out.push_back('.');
            out.append(digits, 1, std::string::npos);
        }
        out.push_back('e');
        out.push_back(exponent < 0 ? '-' : '+');
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) {
            out.push_back('0');
        }
        out += std::to_string(magnitude);
    } else if (exponent >= n - 1) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent - (n - 1)), '0');
        out += ".0";
    } else if (exponent >= 0) {
        // The point falls inside the digits: 1234.5 has "12345" and exponent 3, so four digits go
        // before it.
        out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(exponent + 1), std::string::npos);
    } else {
        out += "0.";
        // An exponent of -4 needs three zeros after the point: 0.00012 is "0." + "000" + "12".
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

std::string fixed(double value, int decimals) {
    if (decimals < 0) {
        throw ValueError("fixed(): the number of decimals must not be negative");
    }
    if (!std::isfinite(value)) {
        return nonfinite_text(value);
    }
    const int precision = std::min(decimals, kMaxUsefulDecimals);
    // The largest double has 309 digits before the point; with a sign and the point, 330 extra
    // bytes hold any value, so the result needs no error check.
    std::string buffer(static_cast<std::size_t>(precision) + 330, '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, precision);
    buffer.resize(static_cast<std::size_t>(result.ptr - buffer.data()));
    // Past the end of the exact expansion only zeros can follow, so they are appended directly.
    if (decimals > precision) {
        buffer.append(static_cast<std::size_t>(decimals - precision), '0');
    }
    return buffer;
}

std::string signed_fixed(double value, int decimals) {
    std::string text = fixed(value, decimals);
    // The sign comes from the text, so a small negative that rounds to zero keeps it, as "-0.00",
    // while nan becomes "+nan".
    if (text.empty() || text[0] != '-') {
        text.insert(text.begin(), '+');
    }
    return text;
}

double py_round(double value, int decimals) {
    if (!std::isfinite(value) || value == 0.0) {
        return value;
    }
    if (decimals >= 0) {
        if (decimals > kMaxUsefulDecimals) {
            return value;
        }
        // Rounding the exact binary value through text avoids the error of scaling by a power of
        // ten: 2.675 is stored slightly below its decimal form, so two places give 2.67.
        const std::string text = fixed(value, decimals);
        double out = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), out);
        return out;
    }
    // Rounding to tens, hundreds, ...: round the exact integer digits half to
    // even, with the dropped fraction acting as a sticky digit.
    const std::size_t places = static_cast<std::size_t>(-static_cast<std::int64_t>(decimals));
    if (places > static_cast<std::size_t>(kExponentLimit)) {
        return std::copysign(0.0, value);
    }
    const double whole = std::trunc(std::fabs(value));
    const bool sticky = whole != std::fabs(value);
    std::string digits = fixed(whole, 0);
    // Pads so that at least one digit is kept: 7 rounded to tens is "07", kept "0" and dropped
    // "7", which rounds up to 10.
    if (digits.size() < places + 1) {
        digits.insert(0, places + 1 - digits.size(), '0');
    }
    std::string kept = digits.substr(0, digits.size() - places);
    const std::string dropped = digits.substr(digits.size() - places);
    const char first = dropped[0];
    const bool rest = sticky || dropped.find_first_not_of('0', 1) != std::string::npos;
    const bool odd = ((kept.back() - '0') % 2) == 1;
    // An exact half goes to the even neighbour: to hundreds, 1250 gives 1200 and 1350 gives 1400,
    // but 1250.5 is above the half through its sticky fraction and gives 1300.
    if (first > '5' || (first == '5' && (rest || odd))) {
        detail::increment_digits(kept);
    }
    const std::string text = kept + std::string(places, '0');
    double out = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    // The text is a whole number, so out of range can only mean too large, as when rounding up
    // near the largest double.
    if (result.ec == std::errc::result_out_of_range) {
        throw OverflowError("rounded value too large to represent");
    }
    return std::copysign(out, value);
}

double round_half_even(double value) { return std::nearbyint(value); }

// Floors the quotient, where fmod truncates it, so the remainder follows the divisor's sign: -1 by
// 3 gives 2, and 5 by -3 gives -1.
double floor_mod(double x, double m) {
    if (m == 0.0) {
        throw ZeroDivisionError("float modulo");
    }
    const double r = x - m * std::floor(x / m);
    // Replaces a negative zero with a positive one, since both compare equal to 0.0.
    return r == 0.0 ? 0.0 : r;
}

} // namespace kal::py
