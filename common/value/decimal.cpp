/*
 * Does decimal arithmetic on strings of ASCII digits: a finite value is its coefficient times ten
 * to its exponent, with the sign kept apart. Finite coefficients carry no leading zeros and zero
 * is "0"; comparisons by length and the position of the leading digit depend on that. parse()
 * keeps the digits it reads, add() and subtract() round to kPrecision through rounded(), and
 * quantize() refuses a result that would need more digits. Operations settle NaN first, then
 * infinities, then zeros, and only then touch digits.
 */
#include "common/value/decimal.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include <unicode/uchar.h>

#include "common/core/errors.hpp"
#include "common/text/utf8.hpp"
#include "common/value/detail/internal.hpp"
#include "common/value/numbers.hpp"

namespace kal::dec {

namespace {

// Python's default context limits the exponent of results to this range
// (Emax, and Etiny = Emin - precision + 1).
constexpr std::int64_t kEmax = 999999;
constexpr std::int64_t kEtiny = -999999 - kPrecision + 1;
// Exponents written in a text are read up to this size; larger ones are
// refused rather than overflowing the arithmetic.
constexpr std::int64_t kExponentCap = 1'000'000'000'000'000LL;

// Raised for text that parse() or its clean-up step cannot read.
[[noreturn]] void conversion_syntax() {
    throw DecimalInvalidOperation("[<class 'decimal.ConversionSyntax'>]");
}

// Raised for operands without a defined result: infinities of opposite sign in add(), and the
// cases quantize() refuses.
[[noreturn]] void invalid_operation() {
    throw DecimalInvalidOperation("[<class 'decimal.InvalidOperation'>]");
}

// Turns "007" into "7". An empty or all-zero string becomes "0", so a finite coefficient is never
// empty.
std::string strip_leading_zeros(std::string digits) {
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return "0";
    }
    digits.erase(0, first);
    return digits;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal() sees the text with surrounding Unicode white space removed, every
// underscore dropped and decimal digits of any script made ASCII.
std::string decimal_ascii_text(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Strip by code points from both ends.
    {
        std::size_t pos = 0;
        // The full size stands for "nothing kept yet"; if it survives the loop, the text is blank.
        std::size_t first_kept = text.size();
        std::size_t last_end = 0;
        while (pos < text.size()) {
            const std::size_t start = pos;
            const char32_t cp = utf8::next(text, pos);
            if (!utf8::py_isspace(cp)) {
                first_kept = std::min(first_kept, start);
                // Ends up just past the last code point that is not white space, so spaces inside
                // the text stay for parse() to refuse.
                last_end = pos;
            }
        }
        if (first_kept == text.size()) {
            return std::string();
        }
        begin = first_kept;
        end = last_end;
    }
    std::string out;
    out.reserve(end - begin);
    std::size_t pos = begin;
    while (pos < end) {
        const char32_t cp = utf8::next(text, pos);
        // Dropped wherever it stands, so "1__0" reads as "10" and a lone "_" leaves an empty text.
        if (cp == U'_') {
            continue;
        }
        // A NUL is left out here and fails the digit test below.
        if (cp > 0 && cp <= 0x7F) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        // ICU gives -1 for a code point that is no decimal digit, so invalid UTF-8, decoded as
        // U+FFFD, is refused as well. The Arabic-Indic three U+0663 becomes '3'.
        const int digit = cp >= 0x80 ? u_charDigitValue(static_cast<UChar32>(cp)) : -1;
        if (digit < 0 || digit > 9) {
            conversion_syntax();
        }
        out.push_back(static_cast<char>('0' + digit));
    }
    return out;
}

// Folds ASCII letters of `s` only; `lower` must already be in lower case.
bool equals_lower(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

// Magnitude of a - b for digit strings without leading zeros, |a| >= |b|.
std::string subtract_digits(const std::string& a, const std::string& b) {
    std::string out(a.size(), '0');
    int borrow = 0;
    // Works from the last digit, carrying a borrow. For 100 - 1 the digits come out as 9, 9, 0,
    // and "099" is stripped to "99". With |a| < |b| the final borrow would be lost, hence the
    // precondition.
    for (std::size_t i = 0; i < a.size(); ++i) {
        int d = (a[a.size() - 1 - i] - '0') - borrow;
        if (i < b.size()) {
            d -= b[b.size() - 1 - i] - '0';
        }
        borrow = d < 0 ? 1 : 0;
        out[a.size() - 1 - i] = static_cast<char>('0' + (d + 10 * borrow));
    }
    return strip_leading_zeros(std::move(out));
}

std::string add_digits(const std::string& a, const std::string& b) {
    const std::size_t n = std::max(a.size(), b.size());
    // One extra place in front takes the last carry: 95 + 7 fills "102", while 12 + 7 fills "019",
    // which is stripped to "19".
    std::string out(n + 1, '0');
    int carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        int d = carry;
        if (i < a.size()) {
            d += a[a.size() - 1 - i] - '0';
        }
        if (i < b.size()) {
            d += b[b.size() - 1 - i] - '0';
        }
        carry = d / 10;
        out[n - i] = static_cast<char>('0' + d % 10);
    }
    out[0] = static_cast<char>('0' + carry);
    return strip_leading_zeros(std::move(out));
}

// Compares digit strings without leading zeros as numbers.
int compare_digits(const std::string& a, const std::string& b) {
    // Without leading zeros the longer string is the larger number; at equal length, character
    // order is numeric order.
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Drops the last `count` digits, rounding half to even.
std::string drop_digits_half_even(const std::string& digits, std::size_t count) {
    if (count == 0) {
        return digits;
    }
    std::string kept;
    char first_dropped = '0';
    bool rest_nonzero = false;
    if (count <= digits.size()) {
        kept = digits.substr(0, digits.size() - count);
        // The first dropped digit and whether anything non-zero follows it are all that half-even
        // rounding needs. Dropping one digit turns "125" into "12" and "135" into "14"; dropping
        // two turns "1251" into "13".
        first_dropped = digits[digits.size() - count];
        rest_nonzero =
            digits.find_first_not_of('0', digits.size() - count + 1) != std::string::npos;
    } else {
        // Every digit lies below the rounding digit, which is an implied zero.
        rest_nonzero = digits.find_first_not_of('0') != std::string::npos;
    }
    // With every digit dropped, the rounding starts from an even 0: dropping one digit turns "7"
    // into "1" but "5" into "0".
    if (kept.empty()) {
        kept = "0";
    }
    const bool odd = ((kept.back() - '0') % 2) == 1;
    if (first_dropped > '5' || (first_dropped == '5' && (rest_nonzero || odd))) {
        py::detail::increment_digits(kept);
    }
    return strip_leading_zeros(std::move(kept));
}

} // namespace

// Stores the parts as given, so callers must pass a finite coefficient already stripped. Infinity
// is given "0" and a NaN its payload digits, or nothing.
Decimal::Decimal(Form form, bool negative, std::string coefficient, std::int64_t exponent)
    : m_form(form), m_negative(negative), m_coefficient(std::move(coefficient)),
      m_exponent(exponent) {}

// Cuts a coefficient to kPrecision digits and raises the exponent by the number dropped, which
// keeps the magnitude. If kPrecision were 3, 12345 would become 123 with exponent 2. A shorter
// coefficient keeps its trailing zeros.
Decimal Decimal::rounded(bool negative, std::string coefficient, std::int64_t exponent) {
    coefficient = strip_leading_zeros(std::move(coefficient));
    if (coefficient.size() > static_cast<std::size_t>(kPrecision)) {
        const std::size_t drop = coefficient.size() - static_cast<std::size_t>(kPrecision);
        coefficient = drop_digits_half_even(coefficient, drop);
        exponent += static_cast<std::int64_t>(drop);
        if (coefficient.size() > static_cast<std::size_t>(kPrecision)) {
            // 999...9 rounded up to 1000...0: one zero too many.
            coefficient.pop_back();
            ++exponent;
        }
    }
    return Decimal(Form::Finite, negative, std::move(coefficient), exponent);
}

// Reads the cleaned text from left to right: sign, then a special name, or else digits, fraction
// and exponent. The coefficient is not rounded, however long it is.
Decimal Decimal::parse(std::string_view text) {
    const std::string s = decimal_ascii_text(text);
    if (s.empty()) {
        conversion_syntax();
    }
    std::size_t pos = 0;
    bool negative = false;
    if (s[pos] == '+' || s[pos] == '-') {
        negative = s[pos] == '-';
        ++pos;
    }
    const std::string_view rest = std::string_view(s).substr(pos);
    if (equals_lower(rest, "inf") || equals_lower(rest, "infinity")) {
        return Decimal(Form::Infinity, negative, "0", 0);
    }
    if (rest.size() >= 3 && equals_lower(rest.substr(0, 3), "nan")) {
        // A NaN may carry diagnostic digits ("NaN123"); they are kept for str().
        const std::string_view payload = rest.substr(3);
        if (!std::all_of(payload.begin(), payload.end(), is_ascii_digit)) {
            conversion_syntax();
        }
        std::string digits =
            payload.empty() ? std::string() : strip_leading_zeros(std::string(payload));
        // "NaN000" is the same as a plain NaN, whose payload is empty.
        if (digits == "0") {
            digits.clear();
        }
        return Decimal(Form::NaN, negative, std::move(digits), 0);
    }
    // Digits on both sides of the point go into one string, and the exponent makes up for the
    // fraction: "12.50e3" gives 1250 with exponent 3 - 2 = 1, that is 12500.
    std::string digits;
    std::size_t fraction_length = 0;
    bool any_digit = false;
    while (pos < s.size() && is_ascii_digit(s[pos])) {
        digits.push_back(s[pos++]);
        any_digit = true;
    }
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        while (pos < s.size() && is_ascii_digit(s[pos])) {
            digits.push_back(s[pos++]);
            ++fraction_length;
            any_digit = true;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "e5" do not.
    if (!any_digit) {
        conversion_syntax();
    }
    std::int64_t exponent = 0;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        bool exponent_negative = false;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
            exponent_negative = s[pos] == '-';
            ++pos;
        }
        if (pos >= s.size() || !is_ascii_digit(s[pos])) {
            conversion_syntax();
        }
        while (pos < s.size() && is_ascii_digit(s[pos])) {
            exponent = exponent * 10 + (s[pos++] - '0');
            // Tested after each digit, so the value stays near ten times the cap at most and
            // cannot overflow int64.
            if (exponent > kExponentCap) {
                conversion_syntax();
            }
        }
        if (exponent_negative) {
            exponent = -exponent;
        }
    }
    // Whatever is left over, such as a second point or an inner space, makes the whole text
    // invalid.
    if (pos != s.size()) {
        conversion_syntax();
    }
    return Decimal(Form::Finite, negative, strip_leading_zeros(std::move(digits)),
                   exponent - static_cast<std::int64_t>(fraction_length));
}

// The digits are those of the float's text, not the full binary expansion of the double.
Decimal Decimal::from_double_repr(double value) { return parse(py::py_repr_float(value)); }

Decimal Decimal::from_int(std::int64_t value) {
    const bool negative = value < 0;
    // Through uint64 so that the most negative value has a magnitude.
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    return Decimal(Form::Finite, negative, std::to_string(magnitude), 0);
}

// A negative zero gives 0 as well, which lets compare() treat zeros of either sign alike.
int Decimal::sign() const noexcept {
    if (is_nan() || is_zero()) {
        return 0;
    }
    return m_negative ? -1 : 1;
}

// The power of ten of the leading digit: 12.3 is 123 with exponent -1, so -1 + 3 - 1 = 1. For
// values that are not finite it is a mere 0, so callers have to sort those out first.
std::int64_t Decimal::adjusted() const noexcept {
    if (!is_finite()) {
        return 0;
    }
    return m_exponent + static_cast<std::int64_t>(m_coefficient.size()) - 1;
}

Decimal Decimal::negated() const {
    Decimal out = *this;
    out.m_negative = !m_negative;
    return out;
}

Decimal Decimal::add(const Decimal& other) const {
    // When both operands are NaN the left one is returned, payload included.
    if (is_nan()) {
        return *this;
    }
    if (other.is_nan()) {
        return other;
    }
    if (is_infinite() || other.is_infinite()) {
        if (is_infinite() && other.is_infinite() && m_negative != other.m_negative) {
            invalid_operation();
        }
        return is_infinite() ? *this : other;
    }
    const std::int64_t exponent = std::min(m_exponent, other.m_exponent);
    if (is_zero() || other.is_zero()) {
        // A zero adds nothing but its exponent: the other operand is widened
        // with zeros down to it, which rounding to the precision may undo.
        if (is_zero() && other.is_zero()) {
            // Half-even rounding gives -0 only when both zeros are negative.
            return Decimal(Form::Finite, m_negative && other.m_negative, "0", exponent);
        }
        const Decimal& nonzero = is_zero() ? other : *this;
        const std::int64_t widen = nonzero.m_exponent - exponent;
        const std::int64_t room = std::max<std::int64_t>(
            0, kPrecision - static_cast<std::int64_t>(nonzero.m_coefficient.size()));
        // For 5 + 0.00 the exponent is -2, so 5 is widened by two zeros to 5.00 if the precision
        // has room. The limit also keeps a zero with a huge negative exponent from producing a
        // huge string.
        const std::int64_t pad = std::min(widen, room);
        return rounded(nonzero.m_negative,
                       nonzero.m_coefficient + std::string(static_cast<std::size_t>(pad), '0'),
                       nonzero.m_exponent - pad);
    }
    // Order the operands by the position of their leading digit.
    const bool this_leads = adjusted() >= other.adjusted();
    const Decimal& big = this_leads ? *this : other;
    // A copy, unlike `big`, because it may be replaced just below.
    Decimal small = this_leads ? other : *this;
    // A far smaller operand can only push the rounding one way: replace it by a
    // single digit just below every digit that the rounded result can keep,
    // which keeps the padding below bounded by the operands' own lengths.
    const std::int64_t floor_position = std::min(big.m_exponent, big.adjusted() - kPrecision) - 2;
    if (small.adjusted() < floor_position) {
        small = Decimal(Form::Finite, small.m_negative, "1", floor_position - 1);
    }
    // Both coefficients are padded to the lower exponent so that their digits line up. For 12 with
    // exponent 1 plus 5 with exponent -1, low is -1, the strings are "1200" and "5", and the sum
    // 1205 means 120.5.
    const std::int64_t low = std::min(big.m_exponent, small.m_exponent);
    const std::string a =
        big.m_coefficient + std::string(static_cast<std::size_t>(big.m_exponent - low), '0');
    const std::string b =
        small.m_coefficient + std::string(static_cast<std::size_t>(small.m_exponent - low), '0');
    if (big.m_negative == small.m_negative) {
        return rounded(big.m_negative, add_digits(a, b), low);
    }
    // Leading with the same place does not make `big` the larger magnitude: in 1.2 - 1.5 both
    // start at the units. subtract_digits() needs the larger first, and the result takes that
    // operand's sign.
    const int order = compare_digits(a, b);
    if (order == 0) {
        // Exact cancellation gives a positive zero that keeps the finer exponent: 1.50 - 1.5 is
        // 0.00.
        return Decimal(Form::Finite, false, "0", low);
    }
    return order > 0 ? rounded(big.m_negative, subtract_digits(a, b), low)
                     : rounded(small.m_negative, subtract_digits(b, a), low);
}

Decimal Decimal::subtract(const Decimal& other) const {
    // Handled before negating, so that a NaN operand comes back with its own sign.
    if (other.is_nan()) {
        return is_nan() ? *this : other;
    }
    return add(other.negated());
}

std::partial_ordering Decimal::compare(const Decimal& other) const {
    if (is_nan() || other.is_nan()) {
        return std::partial_ordering::unordered;
    }
    const auto order_of = [](std::int64_t c) {
        return c < 0 ? std::partial_ordering::less
                     : (c > 0 ? std::partial_ordering::greater : std::partial_ordering::equivalent);
    };
    // Ranks: -Infinity, negative, zero, positive, Infinity.  Different ranks,
    // zeros and equal infinities are decided without looking at digits.
    const auto rank = [](const Decimal& d) {
        if (d.is_infinite()) {
            return d.m_negative ? -2 : 2;
        }
        return d.sign();
    };
    const int a_rank = rank(*this);
    const int b_rank = rank(other);
    // Past this point both values are finite, non-zero and of the same sign.
    if (a_rank != b_rank || a_rank == 0 || a_rank == 2 || a_rank == -2) {
        return order_of(a_rank - b_rank);
    }
    int magnitude = 0;
    // The place of the leading digit decides first, so 1E+1000 against 1 needs no padding by a
    // thousand zeros.
    if (adjusted() != other.adjusted()) {
        magnitude = adjusted() < other.adjusted() ? -1 : 1;
    } else {
        const std::size_t n = std::max(m_coefficient.size(), other.m_coefficient.size());
        std::string a = m_coefficient;
        std::string b = other.m_coefficient;
        // With the leading digits aligned, zeros on the right change nothing: 1.5 and 1.50 compare
        // as "150" and "150" and are equivalent.
        a.resize(n, '0');
        b.resize(n, '0');
        const int c = a.compare(b);
        magnitude = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Between negative values the larger magnitude is the smaller number.
    return order_of(a_rank < 0 ? -magnitude : magnitude);
}

// Gives this value the exponent of `exp`, whose digits and sign play no part when it is finite.
Decimal Decimal::quantize(const Decimal& exp) const {
    if (is_nan()) {
        return *this;
    }
    if (exp.is_nan()) {
        return exp;
    }
    if (is_infinite() || exp.is_infinite()) {
        if (is_infinite() && exp.is_infinite()) {
            return *this;
        }
        invalid_operation();
    }
    const std::int64_t target = exp.m_exponent;
    if (target > kEmax || target < kEtiny) {
        invalid_operation();
    }
    if (is_zero()) {
        return Decimal(Form::Finite, m_negative, "0", target);
    }
    std::string digits;
    if (target <= m_exponent) {
        const std::int64_t widen = m_exponent - target;
        // Checked before the zeros are built, so a very large gap between the exponents is refused
        // without allocating the string.
        if (static_cast<std::int64_t>(m_coefficient.size()) + widen > kPrecision) {
            invalid_operation();
        }
        digits = m_coefficient + std::string(static_cast<std::size_t>(widen), '0');
    } else {
        const std::int64_t drop = target - m_exponent;
        // Dropping more digits than there are leaves a zero (or a one when the
        // value rounds up); cap the count so huge exponents stay cheap.
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::int64_t>(drop, static_cast<std::int64_t>(m_coefficient.size()) + 1));
        // For 2.675 quantized to 0.01, one digit of 2675 is dropped: the 5 is an exact half and
        // 267 is odd, so the result is 268, that is 2.68.
        digits = drop_digits_half_even(m_coefficient, count);
    }
    // The dropping branch can still be too long, because a parsed coefficient may exceed the
    // precision and rounding up may add a digit.
    if (digits.size() > static_cast<std::size_t>(kPrecision)) {
        invalid_operation();
    }
    return Decimal(Form::Finite, m_negative, std::move(digits), target);
}

std::string Decimal::to_string() const {
    std::string out = m_negative ? "-" : "";
    if (is_nan()) {
        return out + "NaN" + m_coefficient;
    }
    if (is_infinite()) {
        return out + "Infinity";
    }
    const auto length = static_cast<std::int64_t>(m_coefficient.size());
    const std::int64_t adjusted_exponent = m_exponent + length - 1;
    // Positional notation is for exponents up to zero with the leading digit no lower than the
    // sixth decimal: 0.000001 is written out, one tenth of it becomes "1E-7", and 1 with exponent
    // 3 stays "1E+3".
    if (m_exponent <= 0 && adjusted_exponent >= -6) {
        if (m_exponent == 0) {
            return out + m_coefficient;
        }
        // The number of digits before the point. 12345 with exponent -2 gives 3 and "123.45"; 5
        // with exponent -3 gives -2, so two zeros follow the point in "0.005".
        const std::int64_t point = length + m_exponent;
        if (point > 0) {
            return out + m_coefficient.substr(0, static_cast<std::size_t>(point)) + "." +
                   m_coefficient.substr(static_cast<std::size_t>(point));
        }
        return out + "0." + std::string(static_cast<std::size_t>(-point), '0') + m_coefficient;
    }
    // One digit goes before the point: 123 with exponent 3 has the adjusted exponent 5 and becomes
    // "1.23E+5".
    out.push_back(m_coefficient[0]);
    if (length > 1) {
        out.push_back('.');
        out.append(m_coefficient, 1, std::string::npos);
    }
    out += adjusted_exponent < 0 ? "E-" : "E+";
    out += std::to_string(adjusted_exponent < 0 ? -adjusted_exponent : adjusted_exponent);
    return out;
}

std::string Decimal::to_plain() const {
    if (!is_finite()) {
        return to_string();
    }
    std::string out = m_negative ? "-" : "";
    if (m_exponent >= 0) {
        if (is_zero()) {
            // Python keeps a zero's positive exponent out of the "f" form.
            return out + "0";
        }
        // A positive exponent is spelled out as zeros: 15 with exponent 2 gives "1500".
        return out + m_coefficient + std::string(static_cast<std::size_t>(m_exponent), '0');
    }
    const auto length = static_cast<std::int64_t>(m_coefficient.size());
    const std::int64_t point = length + m_exponent;
    if (point > 0) {
        return out + m_coefficient.substr(0, static_cast<std::size_t>(point)) + "." +
               m_coefficient.substr(static_cast<std::size_t>(point));
    }
    return out + "0." + std::string(static_cast<std::size_t>(-point), '0') + m_coefficient;
}

double Decimal::to_double() const {
    if (is_nan()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (is_infinite()) {
        return m_negative ? -std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::infinity();
    }
    const std::int64_t adjusted_exponent = adjusted();
    double magnitude = 0.0;
    // Doubles span roughly 1e-324 to 1e308, so magnitudes beyond 400 either way are settled
    // without building and parsing a text.
    if (is_zero() || adjusted_exponent < -400) {
        magnitude = 0.0;
    } else if (adjusted_exponent > 400) {
        magnitude = std::numeric_limits<double>::infinity();
    } else {
        const std::string text = m_coefficient + "e" + std::to_string(m_exponent);
        const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
        if (result.ec == std::errc::result_out_of_range) {
            // from_chars leaves its output unchanged on a range error and does not tell overflow
            // from underflow; the sign of the adjusted exponent does.
            magnitude = adjusted_exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
    }
    // Applied last, so a negative zero or an underflow of a negative value gives -0.0.
    return m_negative ? -magnitude : magnitude;
}

} // namespace kal::dec
