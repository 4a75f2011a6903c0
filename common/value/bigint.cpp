/*
 * Does integer arithmetic of unbounded size and its conversions by passing OpenSSL BIGNUMs around
 * in a unique_ptr that releases them with BN_free. Factories and operators fill a fresh number and
 * wrap it through the private Handle constructor, so operands are not written to and copies share
 * nothing. OpenSSL's status codes go through check(), which turns a failure into std::bad_alloc.
 * The conversions out work on the magnitude and the sign separately, since a BIGNUM stores them
 * apart. A moved-from object holds a null handle and may only be assigned to or destroyed.
 */
#include "common/value/bigint.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include "common/core/errors.hpp"

namespace kal {

namespace {

// 2^63 as a double: the first value above the int64 range.
constexpr double kTwoPow63 = 9223372036854775808.0;

// log2(10): a text of n digits holds an integer of at most n * kBitsPerDigit + 1 bits.
constexpr double kBitsPerDigit = 3.3219280948873623;

void check(int status) {
    // OpenSSL's BIGNUM calls fail only when memory runs out.
    if (status == 0) {
        throw std::bad_alloc();
    }
}

// BN_set_word and BN_get_word carry a whole 64-bit magnitude in one call here; with 32-bit words
// the upper half would be lost.
static_assert(sizeof(BN_ULONG) >= sizeof(std::uint64_t), "a BIGNUM word holds 64 bits");

// The message names no digit count, because to_string() may give up on the bit length alone,
// before the digits are known.
[[noreturn]] void refuse_long_text() {
    throw ValueError("Exceeds the limit (" + std::to_string(BigInt::kMaxStrDigits) +
                     " digits) for integer string conversion; use sys.set_int_max_str_digits() "
                     "to increase the limit");
}

// For from_decimal(), which has the count at hand. It counts digits as written, so leading zeros
// are included.
std::string digit_limit_message(std::size_t digits) {
    return "Exceeds the limit (" + std::to_string(BigInt::kMaxStrDigits) +
           " digits) for integer string conversion: value has " + std::to_string(digits) +
           " digits; use sys.set_int_max_str_digits() to increase the limit";
}

// Lets a unique_ptr own the scratch context, so operator* releases it even when check() throws.
struct CtxFree {
    void operator()(BN_CTX* ctx) const noexcept { BN_CTX_free(ctx); }
};

} // namespace

void BigInt::Free::operator()(bignum_st* number) const noexcept { BN_free(number); }

// BN_new yields a number equal to zero. The Handle owns it from the start, so a later throw in the
// caller does not leak it.
BigInt::Handle BigInt::allocate() {
    Handle number(BN_new());
    if (!number) {
        throw std::bad_alloc();
    }
    return number;
}

BigInt::BigInt(std::int64_t value) : m_number(allocate()) {
    // The magnitude of INT64_MIN has no int64 of its own; unsigned arithmetic gives it.
    const std::uint64_t magnitude =
        value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    check(BN_set_word(m_number.get(), magnitude));
    // The sign comes after the magnitude, because BN_set_word stores a non-negative number and
    // would clear it.
    BN_set_negative(m_number.get(), value < 0 ? 1 : 0);
}

BigInt::BigInt(const BigInt& other) : m_number(BN_dup(other.m_number.get())) {
    if (!m_number) {
        throw std::bad_alloc();
    }
}

BigInt::BigInt(BigInt&& other) noexcept = default;

BigInt& BigInt::operator=(const BigInt& other) {
    if (this != &other) {
        // The copy is made first: if it throws, this object still has its old value. The move then
        // frees the old number.
        BigInt copy(other);
        m_number = std::move(copy.m_number);
    }
    return *this;
}

BigInt& BigInt::operator=(BigInt&& other) noexcept = default;

BigInt::~BigInt() = default;

// Covers the values from 2^63 up to 2^64 - 1, which the int64 constructor cannot take.
BigInt BigInt::from_uint64(std::uint64_t value) {
    Handle number = allocate();
    check(BN_set_word(number.get(), value));
    return BigInt(std::move(number));
}

BigInt BigInt::from_double(double value) {
    if (std::isnan(value)) {
        throw ValueError("cannot convert float NaN to integer");
    }
    if (std::isinf(value)) {
        throw OverflowError("cannot convert float infinity to integer");
    }
    const double whole = std::trunc(value);
    // Both bounds are strict, so the cast cannot overflow. Exactly -2^63 would fit too, but takes
    // the longer path below and comes out the same.
    if (whole > -kTwoPow63 && whole < kTwoPow63) {
        return BigInt(static_cast<std::int64_t>(whole));
    }
    // whole = mantissa * 2^exponent with mantissa in [0.5, 1): its 53 bits as
    // an integer, shifted left by what remains of the exponent (at least 11,
    // as |whole| >= 2^63).
    int exponent = 0;
    const double mantissa = std::frexp(std::fabs(whole), &exponent);
    // Scaling by 2^53 gives a whole number, so the cast loses nothing. For 2^63, frexp gives 0.5
    // and exponent 64; bits is 2^52, and the shift by 64 - 53 = 11 restores 2^63.
    const auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    Handle number = allocate();
    check(BN_set_word(number.get(), bits));
    check(BN_lshift(number.get(), number.get(), exponent - 53));
    BN_set_negative(number.get(), whole < 0 ? 1 : 0);
    return BigInt(std::move(number));
}

std::optional<BigInt> BigInt::from_decimal(std::string_view text) {
    std::size_t pos = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        pos = 1;
    }
    if (pos == text.size()) {
        return std::nullopt;
    }
    // The characters are checked before the length, so an overlong text with a stray letter yields
    // nullopt, not a ValueError.
    for (std::size_t i = pos; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
    }
    const std::size_t digits = text.size() - pos;
    if (digits > kMaxStrDigits) {
        throw ValueError(digit_limit_message(digits));
    }
    // BN_dec2bn needs a terminated string, which a string_view does not promise.
    const std::string ascii(text.substr(pos));
    BIGNUM* raw = nullptr;
    // BN_dec2bn returns the number of characters it read: all of them here.
    if (BN_dec2bn(&raw, ascii.c_str()) == 0) {
        BN_free(raw);
        throw std::bad_alloc();
    }
    // BN_dec2bn allocated the number because raw was null; from here the Handle owns it.
    Handle number(raw);
    // A negative zero does not exist: BN_set_negative ignores zero.
    BN_set_negative(number.get(), negative ? 1 : 0);
    return BigInt(std::move(number));
}

std::optional<std::int64_t> BigInt::to_int64() const {
    const BIGNUM* n = m_number.get();
    // BN_get_word is meaningful only for a number that fits one word, so longer ones leave first.
    if (BN_num_bits(n) > 64) {
        return std::nullopt;
    }
    const auto magnitude = static_cast<std::uint64_t>(BN_get_word(n));
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (BN_is_negative(n)) {
        // The negative side reaches one further: a magnitude of 2^63 is INT64_MIN, and the
        // negation in uint64 below gives exactly its bit pattern.
        if (magnitude > kMax + 1) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(~magnitude + 1);
    }
    if (magnitude > kMax) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

double BigInt::to_double() const {
    const BIGNUM* n = m_number.get();
    const int bits = BN_num_bits(n);
    const double sign = BN_is_negative(n) ? -1.0 : 1.0;
    // Up to 53 bits fit a double's significand, so no rounding is needed.
    if (bits <= 53) {
        return sign * static_cast<double>(BN_get_word(n));
    }
    // Keep the top 53 bits, then round on the bits cut off: up when they
    // exceed half a unit, to even when they are exactly half.
    const int cut = bits - 53;
    Handle top = allocate();
    check(BN_rshift(top.get(), n, cut));
    BN_set_negative(top.get(), 0);
    auto mantissa = static_cast<std::uint64_t>(BN_get_word(top.get()));
    const bool half_bit = BN_is_bit_set(n, cut - 1) != 0;
    bool below_half_nonzero = false;
    for (int bit = 0; bit < cut - 1 && !below_half_nonzero; ++bit) {
        below_half_nonzero = BN_is_bit_set(n, bit) != 0;
    }
    // 2^53 + 1 has 54 bits, so cut is 1: the half bit is set, nothing lies below it and the
    // mantissa 2^52 is even, so it rounds down to 2^53. For 2^53 + 3 the mantissa 2^52 + 1 is odd
    // and the result is 2^53 + 4.
    if (half_bit && (below_half_nonzero || (mantissa & 1U) != 0)) {
        ++mantissa;
    }
    const double result = std::ldexp(static_cast<double>(mantissa), cut);
    // Tested after rounding, since a value just below 2^1024 can round up out of range.
    if (std::isinf(result)) {
        throw OverflowError("int too large to convert to float");
    }
    return sign * result;
}

std::string BigInt::to_string() const {
    const BIGNUM* n = m_number.get();
    // Too many bits for the limit whatever the digits: refused before the
    // conversion, which is quadratic in the length.
    if (static_cast<double>(BN_num_bits(n)) >
        static_cast<double>(kMaxStrDigits) * kBitsPerDigit + 1.0) {
        refuse_long_text();
    }
    char* raw = BN_bn2dec(n);
    if (raw == nullptr) {
        throw std::bad_alloc();
    }
    std::string text(raw);
    // The buffer belongs to OpenSSL's allocator, so it must go back through OPENSSL_free.
    OPENSSL_free(raw);
    const std::size_t digits = text.size() - (text.starts_with('-') ? 1 : 0);
    // The bit test above is only an estimate: it lets 14285 bits through, which can mean 4300 or
    // 4301 digits. The real count, without the sign, decides.
    if (digits > kMaxStrDigits) {
        refuse_long_text();
    }
    return text;
}

int BigInt::sign() const noexcept {
    if (BN_is_zero(m_number.get())) {
        return 0;
    }
    return BN_is_negative(m_number.get()) ? -1 : 1;
}

bool BigInt::is_exact_double() const {
    const BIGNUM* n = m_number.get();
    const int bits = BN_num_bits(n);
    if (bits <= 53) {
        return true;
    }
    // max_exponent is 1024, and a number of 1025 bits is at least 2^1024, beyond the largest
    // double.
    if (bits > std::numeric_limits<double>::max_exponent) {
        return false;
    }
    // Exact when everything below the top 53 bits is zero.
    for (int bit = 0; bit < bits - 53; ++bit) {
        if (BN_is_bit_set(n, bit)) {
            return false;
        }
    }
    return true;
}

std::size_t BigInt::hash() const {
    const BIGNUM* n = m_number.get();
    // The bytes hold the magnitude without leading zeros, so equal values give equal bytes. The
    // sign character keeps 5 and -5 apart; zero hashes as "+" alone.
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(n)), '\0');
    BN_bn2bin(n, reinterpret_cast<unsigned char*>(bytes.data()));
    bytes.push_back(BN_is_negative(n) ? '-' : '+');
    return std::hash<std::string>{}(bytes);
}

// BN_cmp takes the signs into account. The header's operator== rests on this ordering.
std::strong_ordering operator<=>(const BigInt& a, const BigInt& b) noexcept {
    const int order = BN_cmp(a.m_number.get(), b.m_number.get());
    return order < 0 ? std::strong_ordering::less
                     : (order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

BigInt operator+(const BigInt& a, const BigInt& b) {
    BigInt::Handle sum = BigInt::allocate();
    check(BN_add(sum.get(), a.m_number.get(), b.m_number.get()));
    return BigInt(std::move(sum));
}

BigInt operator-(const BigInt& a, const BigInt& b) {
    BigInt::Handle difference = BigInt::allocate();
    check(BN_sub(difference.get(), a.m_number.get(), b.m_number.get()));
    return BigInt(std::move(difference));
}

BigInt operator*(const BigInt& a, const BigInt& b) {
    const std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    if (!ctx) {
        throw std::bad_alloc();
    }
    BigInt::Handle product = BigInt::allocate();
    check(BN_mul(product.get(), a.m_number.get(), b.m_number.get(), ctx.get()));
    return BigInt(std::move(product));
}

} // namespace kal
