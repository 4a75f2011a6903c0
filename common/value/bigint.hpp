#pragma once

// kal::BigInt: an integer of any size, the payload of a Python int that does
// not fit int64 (int(1e20), a JSON integer of 25 digits).  Values are
// immutable; the arithmetic is OpenSSL's BIGNUM.  Most code never meets this
// type: kal::Value keeps every int that fits int64 as int64 and hands a
// BigInt out only on request.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// OpenSSL's BIGNUM, declared here so that this header needs none of OpenSSL's.
struct bignum_st;

namespace kal {

class BigInt {
public:
    /// Python's limit on the decimal digits of an int converted to or from
    /// text (sys.get_int_max_str_digits()); it keeps a hostile text from
    /// costing quadratic time.
    static constexpr std::size_t kMaxStrDigits = 4300;

    explicit BigInt(std::int64_t value = 0);
    BigInt(const BigInt& other);
    BigInt(BigInt&& other) noexcept;
    BigInt& operator=(const BigInt& other);
    BigInt& operator=(BigInt&& other) noexcept;
    ~BigInt();

    static BigInt from_uint64(std::uint64_t value);
    /// The exact integer part of a double, truncated toward zero:
    /// from_double(1e300) has the 301 digits Python prints for int(1e300).
    /// ValueError "cannot convert float NaN to integer", OverflowError
    /// "cannot convert float infinity to integer".
    static BigInt from_double(double value);
    /// An optional sign and ASCII digits, nothing else; nullopt for any other
    /// text.  ValueError beyond kMaxStrDigits digits, with Python's message.
    static std::optional<BigInt> from_decimal(std::string_view text);

    /// The value when it fits int64.
    std::optional<std::int64_t> to_int64() const;
    /// The nearest double, ties to even (Python float(int)); OverflowError
    /// "int too large to convert to float" beyond the double range.
    double to_double() const;
    /// Decimal digits, "-" first when negative; ValueError beyond
    /// kMaxStrDigits digits, with Python's message.
    std::string to_string() const;
    /// -1, 0 or 1.
    int sign() const noexcept;
    /// Whether to_double() gives this value back exactly.
    bool is_exact_double() const;
    /// A hash of the value (not of its representation); equal values hash alike.
    std::size_t hash() const;

    friend std::strong_ordering operator<=>(const BigInt& a, const BigInt& b) noexcept;
    friend bool operator==(const BigInt& a, const BigInt& b) noexcept {
        return (a <=> b) == std::strong_ordering::equal;
    }
    friend BigInt operator+(const BigInt& a, const BigInt& b);
    friend BigInt operator-(const BigInt& a, const BigInt& b);
    friend BigInt operator*(const BigInt& a, const BigInt& b);

private:
    struct Free {
        void operator()(bignum_st* number) const noexcept;
    };
    using Handle = std::unique_ptr<bignum_st, Free>;
    explicit BigInt(Handle number) noexcept : m_number(std::move(number)) {}
    static Handle allocate();

    Handle m_number;
};

} // namespace kal
