/*
 * Applies Python's rules for truth, equality, hashing, text and int arithmetic to Value, with the
 * case chosen from the value's kind. Equality and hashing read ints and date-times through the
 * same helpers, so values that compare equal across kinds also land on one hash; a change to one
 * side has to be matched in the other. py_str() falls back to py_repr(), which recurses through
 * append_repr() and collects the whole text in one string. Int arithmetic runs on int64 and moves
 * to BigInt when an operand or result does not fit.
 */
#include "common/value/py.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>

#include <unicode/uchar.h>

#include "common/text/utf8.hpp"

namespace kal::py {

namespace {

// 2^63 as a double: the first value above the int64 range.
constexpr double kTwoPow63 = 9223372036854775808.0;

// Each step can be undone, so two different 64-bit inputs never give the same 64-bit result. Zero
// maps to zero.
std::size_t mix(std::uint64_t x) {
    // splitmix64 finaliser: spreads sequential ids over the low bits that the
    // open-addressing index uses.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    // A multiplication carries bits upwards only; the shifts between and after the two products
    // bring the high bits back down.
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return static_cast<std::size_t>(x);
}

// The factor makes the order of elements count, so (1, 2) and (2, 1) feed different numbers into
// mix().
std::size_t combine(std::size_t seed, std::size_t value) {
    return mix(static_cast<std::uint64_t>(seed) * 31 + value);
}

// Precondition: a bool, or an int that fits int64. Callers sort out floats and big ints first.
std::int64_t int_of_number(const Value& value) {
    return value.is_bool() ? (value.as_bool() ? 1 : 0) : value.as_int();
}

// A float equals an int when it is whole and of the same value; an int
// beyond int64 is compared exactly with the integer the double stands for.
bool float_equals_int(double f, const Value& i) {
    // The finite test is needed on its own: trunc(inf) equals inf, so infinity would otherwise
    // pass as a whole number.
    if (!std::isfinite(f) || f != std::trunc(f)) {
        return false;
    }
    // Half-open on purpose: -2^63 is an int64 but 2^63 is not, and casting a double outside the
    // range is undefined behaviour. The range test therefore stands before the cast below.
    const bool in_int64 = f >= -kTwoPow63 && f < kTwoPow63;
    if (i.is_big_int()) {
        return !in_int64 && BigInt::from_double(f) == i.as_big_int();
    }
    // The comparison is done on integers, not doubles. 2^63 - 1 would round up to 2^63 as a double
    // and then wrongly match the float 2^63.
    return in_int64 && static_cast<std::int64_t>(f) == int_of_number(i);
}

// Ints (bools among them) of any size.  An int beyond int64 never equals one
// within it: a Value keeps every int that fits as int64.
bool ints_equal(const Value& a, const Value& b) {
    if (a.is_big_int() || b.is_big_int()) {
        return a.is_big_int() && b.is_big_int() && a.as_big_int() == b.as_big_int();
    }
    return int_of_number(a) == int_of_number(b);
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end. For 1970-01-01 this gives y = 1969.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted by 399 to get the floor; yoe
    // then stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the March-based year, from 0. January is month 10 counted from March = 0, so January
    // 1 gives (153 * 10 + 2) / 5 + 1 - 1 = 306.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 moves day zero to 1970-01-01. For that date: era
    // 4, yoe 369, doe 134685 + 92 - 3 + 306 = 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Microseconds since the epoch; for an aware value, of the UTC instant.
std::int64_t datetime_instant(const DateTime& dt) {
    std::int64_t seconds = days_from_civil(dt.year, dt.month, dt.day) * 86400 +
                           std::int64_t{dt.hour} * 3600 + std::int64_t{dt.minute} * 60 + dt.second;
    // The offset is what local time is ahead of UTC, so it is taken off: 12:00 at +60 minutes is
    // the instant 11:00 UTC. A naive value is counted as it stands.
    if (dt.utc_offset_minutes) {
        seconds -= std::int64_t{*dt.utc_offset_minutes} * 60;
    }
    // Year 9999 comes to about 2.5e17 microseconds, well inside int64.
    return seconds * 1000000 + dt.microsecond;
}

bool datetime_eq(const DateTime& a, const DateTime& b) {
    // Without this test a naive 12:00 and an aware 12:00 at offset zero would compare equal, since
    // both give the same count.
    if (a.utc_offset_minutes.has_value() != b.utc_offset_minutes.has_value()) {
        return false;
    }
    return datetime_instant(a) == datetime_instant(b);
}

// Writes exactly `digits` lower-case hex digits, highest first, padded with zeros: value 0x1f with
// 4 digits shifts by 12, 8, 4 and 0 and gives "001f". Higher bits of a wider value are dropped.
void append_hex(std::string& out, std::uint32_t value, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out.push_back(kHex[(value >> shift) & 0xF]);
    }
}

// Python's str.isprintable() for a non-ASCII code point: everything except the
// categories Other (C*) and Separator (Z*).
bool is_printable(char32_t cp) {
    switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
        return false;
    default:
        return true;
    }
}

// Precondition: kind Int. The longest int64 text, "-9223372036854775808", has 20 characters and
// fits the buffer; to_chars writes no terminating zero, so the end comes from result.ptr.
std::string int_text(const Value& value) {
    if (value.is_big_int()) {
        return value.as_big_int().to_string();
    }
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.as_int());
    return std::string(buffer, result.ptr);
}

void append_repr(std::string& out, const Value& value);

void append_elements(std::string& out, const ValueList& items) {
    bool first = true;
    for (const Value& item : items) {
        if (!first) {
            out += ", ";
        }
        first = false;
        append_repr(out, item);
    }
}

// Appends to `out` instead of returning a string, so nested containers do not build and copy a
// text per level. Elements are written in the order the container yields them.
void append_repr(std::string& out, const Value& value) {
    switch (value.kind()) {
    case ValueKind::None:
        out += "None";
        return;
    case ValueKind::Bool:
        out += value.as_bool() ? "True" : "False";
        return;
    case ValueKind::Int:
        out += int_text(value);
        return;
    case ValueKind::Float:
        out += py_repr_float(value.as_float());
        return;
    case ValueKind::Str:
        out += py_repr_text(value.as_str());
        return;
    case ValueKind::List:
        out.push_back('[');
        append_elements(out, value.elements());
        out.push_back(']');
        return;
    case ValueKind::Tuple:
        out.push_back('(');
        append_elements(out, value.elements());
        // A tuple of one needs the trailing comma, "(1,)"; without it the text would read as a
        // number in parentheses.
        if (value.elements().size() == 1) {
            out.push_back(',');
        }
        out.push_back(')');
        return;
    case ValueKind::Set:
        // Empty braces are Python's text for an empty dict, so an empty set is spelled out.
        if (value.elements().empty()) {
            out += "set()";
            return;
        }
        out.push_back('{');
        append_elements(out, value.elements());
        out.push_back('}');
        return;
    case ValueKind::Map: {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, item] : value.as_map()) {
            if (!first) {
                out += ", ";
            }
            first = false;
            // Map keys are texts, so they are quoted directly without going through a Value.
            out += py_repr_text(key);
            out += ": ";
            append_repr(out, item);
        }
        out.push_back('}');
        return;
    }
    case ValueKind::Date:
        out += value.as_date().repr();
        return;
    case ValueKind::DateTime:
        out += value.as_datetime().repr();
        return;
    case ValueKind::Opaque:
        out += "<" + value.as_opaque().type_tag + " object>";
        return;
    }
}

[[noreturn]] void unsupported_operands(const char* op, const Value& a, const Value& b) {
    throw TypeError(std::string("unsupported operand type(s) for ") + op + ": '" + py_type_name(a) +
                    "' and '" + py_type_name(b) + "'");
}

// Ints stay on the int64 fast path until a result leaves it; then the
// operation is done again on BigInt, as Python's int never overflows.
template <typename IntOp, typename BigOp, typename FloatOp>
Value arithmetic(const char* op, const Value& a, const Value& b, IntOp int_op, BigOp big_op,
                 FloatOp float_op) {
    // Both operands must be numbers before either is read; the error names the types in operand
    // order.
    if (!a.is_number() || !b.is_number()) {
        unsupported_operands(op, a, b);
    }
    // One float makes the whole operation a float one, even when the other operand is an int.
    if (a.is_float() || b.is_float()) {
        return Value(float_op(a.as_float(), b.as_float()));
    }
    if (!a.is_big_int() && !b.is_big_int()) {
        std::int64_t result = 0;
        // int_op returns true on overflow, and `result` then holds a wrapped value that must not
        // be used. 2^63 - 1 plus 1 falls through to BigInt and gives 9223372036854775808.
        if (!int_op(int_of_number(a), int_of_number(b), &result)) {
            return Value(result);
        }
    }
    return Value(big_op(a.as_big_int(), b.as_big_int()));
}

} // namespace

bool truthy(const Value& value) {
    switch (value.kind()) {
    case ValueKind::None:
        return false;
    case ValueKind::Bool:
        return value.as_bool();
    case ValueKind::Int:
        // An int beyond int64 is never zero.
        return value.is_big_int() || value.as_int() != 0;
    case ValueKind::Float:
        // NaN compares unequal to zero, so it is true, as in Python.
        return value.as_float() != 0.0;
    case ValueKind::Str:
        return value.str_bytes() != 0;
    case ValueKind::List:
    case ValueKind::Tuple:
    case ValueKind::Set:
        return !value.elements().empty();
    case ValueKind::Map:
        return !value.as_map().empty();
    case ValueKind::Date:
    case ValueKind::DateTime:
    case ValueKind::Opaque:
        return true;
    }
    return true;
}

// Narrower than a falsy test: 0, False and empty containers do not count as missing here.
bool is_null_or_empty_text(const Value& value) {
    return value.is_none() || (value.is_str() && value.str_bytes() == 0);
}

// The number 0 and False give "", because they are falsy, while the text "0" is not empty and
// comes back as "0".
std::string text_or_empty(const Value& value) {
    return truthy(value) ? py_str(value) : std::string();
}

std::string trimmed_text(const Value& value) {
    const std::string text = text_or_empty(value);
    // Decode from the front and from the back to find the first and last
    // non-space code points; the spaces of Python's str.strip() are all
    // outside invalid-byte territory, so byte positions are safe to cut at.
    std::size_t begin = 0;
    std::size_t pos = 0;
    std::size_t end = 0;
    bool seen = false;
    // A single forward pass does it: `begin` is fixed at the first non-space and `end` moves past
    // each later one, so inner spaces stay. " a  b " gives begin 1 and end 5, hence "a  b". A text
    // of spaces alone leaves `seen` false and gives "".
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = utf8::next(text, pos);
        if (!utf8::py_isspace(cp)) {
            if (!seen) {
                begin = start;
                seen = true;
            }
            end = pos;
        }
    }
    return seen ? text.substr(begin, end - begin) : std::string();
}

bool is_true_bool(const Value& value) { return value.is_bool() && value.as_bool(); }

// Numbers are settled first because they compare across kinds (True == 1 == 1.0); from there on a
// difference in kind means unequal. Any change here must keep equal values equal under py_hash().
bool py_eq(const Value& a, const Value& b) {
    if (a.is_number() && b.is_number()) {
        if (a.is_float() && b.is_float()) {
            return a.as_float() == b.as_float();
        }
        if (a.is_float()) {
            return float_equals_int(a.as_float(), b);
        }
        if (b.is_float()) {
            return float_equals_int(b.as_float(), a);
        }
        return ints_equal(a, b);
    }
    if (a.kind() != b.kind()) {
        return false;
    }
    // Untouched copies share their payload.  Python compares container
    // elements with an identity shortcut too, so a NaN inside a copied list
    // still matches itself there.
    if (a.payload_address() != nullptr && a.payload_address() == b.payload_address()) {
        return true;
    }
    switch (a.kind()) {
    case ValueKind::None:
        return true;
    case ValueKind::Str:
        // The byte counts are compared first, so texts of different length need no comparison of
        // their contents.
        return a.str_bytes() == b.str_bytes() && a.as_str() == b.as_str();
    case ValueKind::List:
    case ValueKind::Tuple: {
        const ValueList& x = a.elements();
        const ValueList& y = b.elements();
        if (x.size() != y.size()) {
            return false;
        }
        // Elements are compared in order, recursively, and the first difference ends it. NaN
        // elements held directly as floats do not match, unless the lists share their payload.
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!py_eq(x[i], y[i])) {
                return false;
            }
        }
        return true;
    }
    case ValueKind::Set:
        return a.as_set() == b.as_set();
    case ValueKind::Map:
        return a.as_map() == b.as_map();
    case ValueKind::Date:
        return a.as_date() == b.as_date();
    case ValueKind::DateTime:
        return datetime_eq(a.as_datetime(), b.as_datetime());
    case ValueKind::Opaque:
        return a.as_opaque().object == b.as_opaque().object;
    // Bool, Int and Float have returned above, so no number reaches this switch.
    default:
        return false;
    }
}

// Equal values must hash alike, but the reverse does not hold: a naive and an aware date-time with
// the same count share a hash and are still told apart by py_eq().
std::size_t py_hash(const Value& value) {
    switch (value.kind()) {
    case ValueKind::None:
        return 0x9e3779b97f4a7c15ULL & static_cast<std::size_t>(-1);
    case ValueKind::Bool:
    case ValueKind::Int:
        if (value.is_big_int()) {
            // Beyond int64 an int equals a float only when the double holds it
            // exactly: it then hashes as that float does.
            const BigInt big = value.as_big_int();
            // The int 2^64 and the float 2^64 are equal, so both hash the bits of the same double.
            // 2^64 + 1 has no exact double, equals no float and can use BigInt's own hash.
            if (big.is_exact_double()) {
                return mix(std::bit_cast<std::uint64_t>(big.to_double()));
            }
            return mix(static_cast<std::uint64_t>(big.hash()));
        }
        return mix(static_cast<std::uint64_t>(int_of_number(value)));
    case ValueKind::Float: {
        const double f = value.as_float();
        if (std::isnan(f)) {
            // NaN equals nothing, so a fixed value breaks no rule. It coincides with the hash of
            // 0, which equality then separates.
            return 0;
        }
        // Whole floats in the int64 range take the route of the ints, so 1.0, 1 and True share one
        // hash. Others, infinity included, hash their bit pattern.
        if (f == std::trunc(f) && f >= -kTwoPow63 && f < kTwoPow63) {
            // Covers -0.0 too: it truncates to the integer 0.
            return mix(static_cast<std::uint64_t>(static_cast<std::int64_t>(f)));
        }
        return mix(std::bit_cast<std::uint64_t>(f));
    }
    case ValueKind::Str:
        return std::hash<std::string_view>{}(value.as_str());
    case ValueKind::Tuple: {
        std::size_t seed = 0x345678;
        for (const Value& item : value.elements()) {
            // An unhashable element throws from here, so a tuple holding a list fails with the
            // list's type name.
            seed = combine(seed, py_hash(item));
        }
        return seed;
    }
    case ValueKind::List:
    case ValueKind::Set:
    case ValueKind::Map:
        throw TypeError("unhashable type: '" + py_type_name(value) + "'");
    case ValueKind::Date: {
        const Date& d = value.as_date();
        return mix(static_cast<std::uint64_t>(days_from_civil(d.year, d.month, d.day)));
    }
    case ValueKind::DateTime:
        return mix(static_cast<std::uint64_t>(datetime_instant(value.as_datetime())));
    case ValueKind::Opaque:
        // Hashes the object's address, in step with py_eq(), which compares opaque values by that
        // pointer.
        return std::hash<const void*>{}(value.as_opaque().object.get());
    }
    return 0;
}

// Only texts and dates differ from their repr. Inside a container they still appear in repr form,
// since py_repr() takes over for the whole container.
std::string py_str(const Value& value) {
    switch (value.kind()) {
    case ValueKind::Str:
        return value.as_str();
    case ValueKind::Date:
        return value.as_date().str();
    case ValueKind::DateTime:
        return value.as_datetime().str();
    default:
        return py_repr(value);
    }
}

std::string py_repr(const Value& value) {
    std::string out;
    append_repr(out, value);
    return out;
}

std::string py_repr_text(std::string_view text) {
    const bool has_single = text.find('\'') != std::string_view::npos;
    const bool has_double = text.find('"') != std::string_view::npos;
    // Double quotes are used only when they save an escape: it's becomes "it's", while a text with
    // both kinds keeps single quotes and escapes the inner ones.
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back(quote);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = utf8::next(text, pos);
        if (cp == utf8::kReplacement && pos - start == 1) {
            out += "\\udc";
            append_hex(out, static_cast<unsigned char>(text[start]), 2);
            continue;
        }
        // Only the quote in use is escaped; the other kind passes through as plain ASCII. This
        // test must come before the ASCII branch below.
        if (cp == static_cast<char32_t>(quote) || cp == U'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (cp == U'\t') {
            out += "\\t";
        } else if (cp == U'\n') {
            out += "\\n";
        } else if (cp == U'\r') {
            out += "\\r";
        } else if (cp < 0x20 || cp == 0x7F) {
            out += "\\x";
            append_hex(out, cp, 2);
        } else if (cp < 0x7F) {
            out.push_back(static_cast<char>(cp));
        } else if (is_printable(cp)) {
            // The original bytes are copied, so printable text needs no encoding again.
            out.append(text.substr(start, pos - start));
        } else if (cp <= 0xFF) {
            out += "\\x";
            append_hex(out, cp, 2);
        } else if (cp <= 0xFFFF) {
            out += "\\u";
            append_hex(out, cp, 4);
        } else {
            out += "\\U";
            append_hex(out, cp, 8);
        }
    }
    out.push_back(quote);
    return out;
}

std::string py_type_name(const Value& value) {
    switch (value.kind()) {
    case ValueKind::None:
        return "NoneType";
    case ValueKind::Bool:
        return "bool";
    case ValueKind::Int:
        return "int";
    case ValueKind::Float:
        return "float";
    case ValueKind::Str:
        return "str";
    case ValueKind::List:
        return "list";
    case ValueKind::Tuple:
        return "tuple";
    case ValueKind::Set:
        return "set";
    case ValueKind::Map:
        return "dict";
    case ValueKind::Date:
        return "date";
    case ValueKind::DateTime:
        return "datetime";
    case ValueKind::Opaque:
        return value.as_opaque().type_tag;
    }
    return "object";
}

std::string rodzaj_wartosci(const Value& value) {
    if (value.is_map()) {
        return "obiekt";
    }
    if (value.is_sequence()) {
        return "lista";
    }
    if (value.is_str()) {
        return "tekst " + py_repr_text(value.as_str());
    }
    // Bools are tested before the number wording at the end, which would otherwise print "liczba
    // True".
    if (value.is_bool()) {
        return "wartość logiczna";
    }
    if (value.is_none()) {
        return "brak wartości (null)";
    }
    return "liczba " + py_str(value);
}

Value py_int_value(const Value& value) {
    switch (value.kind()) {
    case ValueKind::Bool:
        return Value(int_of_number(value));
    case ValueKind::Int:
        return value;
    case ValueKind::Float: {
        const double t = std::trunc(value.as_float());
        // NaN fails both comparisons and goes on to BigInt, which raises. -2^63 itself also takes
        // the BigInt route, and Value turns it back into an int64.
        if (t > -kTwoPow63 && t < kTwoPow63) {
            return Value(static_cast<std::int64_t>(t));
        }
        // Also raises for NaN and the infinities, with Python's messages.
        return Value(BigInt::from_double(t));
    }
    case ValueKind::Str:
        return py_int_value(std::string_view(value.as_str()));
    default:
        throw TypeError(
            "int() argument must be a string, a bytes-like object or a real number, not '" +
            py_type_name(value) + "'");
    }
}

Value py_int_value(std::string_view text) {
    // Malformed text raises here, so what follows works on an optional "-" and ASCII digits only.
    const std::string digits = py_int_digits(text);
    // Up to 18 digits always fit int64; the rest go through BigInt, which
    // hands back an int64 when the value fits after all.
    if (digits.size() - (digits.starts_with('-') ? 1 : 0) <= 18) {
        return Value(py_int(text));
    }
    // The optional is never empty here, as the digits already have the form from_decimal()
    // accepts; a text past the digit limit throws instead.
    return Value(*BigInt::from_decimal(digits));
}

std::optional<double> float_or_none(const Value& value) {
    if (value.is_number()) {
        return value.as_float();
    }
    if (value.is_str()) {
        try {
            // Default options apply, so "nan" and "inf" are numbers here and a caller may receive
            // a non-finite value.
            return py_float(value.as_str());
        } catch (const ValueError&) {
            // Text that is no number gives none, as any other non-number does.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Text goes straight to the int64 parser, which raises OverflowError by itself; for other kinds
// the range check rests on as_int().
std::int64_t py_int(const Value& value) {
    if (value.is_str()) {
        return py_int(std::string_view(value.as_str()));
    }
    return py_int_value(value).as_int();
}

Value py_add(const Value& a, const Value& b) {
    return arithmetic(
        "+", a, b,
        [](std::int64_t x, std::int64_t y, std::int64_t* r) {
            return __builtin_add_overflow(x, y, r);
        },
        [](const BigInt& x, const BigInt& y) { return x + y; },
        [](double x, double y) { return x + y; });
}

Value py_sub(const Value& a, const Value& b) {
    return arithmetic(
        "-", a, b,
        [](std::int64_t x, std::int64_t y, std::int64_t* r) {
            return __builtin_sub_overflow(x, y, r);
        },
        [](const BigInt& x, const BigInt& y) { return x - y; },
        [](double x, double y) { return x - y; });
}

Value py_mul(const Value& a, const Value& b) {
    return arithmetic(
        "*", a, b,
        [](std::int64_t x, std::int64_t y, std::int64_t* r) {
            return __builtin_mul_overflow(x, y, r);
        },
        [](const BigInt& x, const BigInt& y) { return x * y; },
        [](double x, double y) { return x * y; });
}

} // namespace kal::py
