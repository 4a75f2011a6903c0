#pragma once

// kal::dec::Decimal: exact decimal numbers with the general-decimal rules that
// Python's decimal module applies in its default context (28 significant
// digits, half-to-even rounding).  Register areas and coordinates are rounded
// through it so that "0.125" to two places gives "0.12" and "2.675" gives
// "2.68", which binary doubles cannot promise.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace kal::dec {

/// Significant digits of arithmetic results (Python's default context).
inline constexpr int kPrecision = 28;

class Decimal {
public:
    /// Zero ("0").
    Decimal() = default;

    /// Python Decimal(text): surrounding white space, an optional sign, digits
    /// with an optional point, an optional exponent, single underscores between
    /// digits, decimal digits of any script, "NaN", "Inf", "Infinity" (any case).
    /// DecimalInvalidOperation "[<class 'decimal.ConversionSyntax'>]" otherwise.
    static Decimal parse(std::string_view text);
    /// Decimal(repr(value)): the shortest decimal that reads back to `value`.
    static Decimal from_double_repr(double value);
    static Decimal from_int(std::int64_t value);

    bool is_nan() const noexcept { return m_form == Form::NaN; }
    bool is_infinite() const noexcept { return m_form == Form::Infinity; }
    bool is_finite() const noexcept { return m_form == Form::Finite; }
    bool is_zero() const noexcept { return is_finite() && m_coefficient == "0"; }
    /// Whether the sign is negative (also for -0 and -Infinity).
    bool is_signed() const noexcept { return m_negative; }
    /// -1, 0 or 1 by value (0 for zeros and NaN).
    int sign() const noexcept;
    /// The exponent of a finite value (Decimal("1.50") has -2); 0 otherwise.
    std::int64_t exponent() const noexcept { return m_exponent; }
    /// The coefficient digits without leading zeros ("150" for "1.50").
    const std::string& coefficient() const noexcept { return m_coefficient; }
    /// The exponent of the most significant digit (Python's adjusted()).
    std::int64_t adjusted() const noexcept;

    /// Sum rounded to kPrecision digits; Infinity + -Infinity raises
    /// DecimalInvalidOperation "[<class 'decimal.InvalidOperation'>]"; NaN propagates.
    Decimal add(const Decimal& other) const;
    Decimal subtract(const Decimal& other) const;
    Decimal negated() const;

    /// Numeric comparison ignoring trailing zeros; unordered when either is NaN.
    std::partial_ordering compare(const Decimal& other) const;
    friend bool operator==(const Decimal& a, const Decimal& b) {
        return a.compare(b) == std::partial_ordering::equivalent;
    }
    friend std::partial_ordering operator<=>(const Decimal& a, const Decimal& b) {
        return a.compare(b);
    }
    friend Decimal operator+(const Decimal& a, const Decimal& b) { return a.add(b); }
    friend Decimal operator-(const Decimal& a, const Decimal& b) { return a.subtract(b); }

    /// Python quantize(exp) with ROUND_HALF_EVEN: this value with exp's
    /// exponent.  DecimalInvalidOperation "[<class 'decimal.InvalidOperation'>]"
    /// when the result would need more than kPrecision digits, or when exactly
    /// one operand is infinite.  NaN propagates; two infinities give this value.
    Decimal quantize(const Decimal& exp) const;

    /// Python str(Decimal): scientific ("1.5E+3") when the exponent is above 0
    /// or the adjusted exponent below -6, else positional ("0.0012", "1.50").
    std::string to_string() const;
    /// Python format(d, "f"): always positional ("1500", "0.000001", "-0").
    std::string to_plain() const;
    /// The nearest double (Python float(Decimal)).
    double to_double() const;

private:
    enum class Form { Finite, Infinity, NaN };
    Decimal(Form form, bool negative, std::string coefficient, std::int64_t exponent);
    static Decimal rounded(bool negative, std::string coefficient, std::int64_t exponent);

    Form m_form = Form::Finite;
    bool m_negative = false;
    std::string m_coefficient = "0";
    std::int64_t m_exponent = 0;
};

} // namespace kal::dec
