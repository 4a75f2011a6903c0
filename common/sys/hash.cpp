/*
 * Computes hex digests and random identifiers over OpenSSL. The one-shot digests run through
 * Digest, an EVP context that is set up, fed and finished, and sha256_file_hex feeds it chunk by
 * chunk. Sha256Stream holds the low-level context instead, because saved_state() writes that
 * context's fields as text and resumed() checks such a text and fills the fields from it. A failed
 * OpenSSL call ends as RuntimeError, a damaged state text as ValueError.
 */
#include "common/sys/hash.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// The low-level SHA-256 context is the one whose state can be saved and
// resumed (the EVP context keeps it hidden); OpenSSL 3 marks it deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "common/core/errors.hpp"
#include "common/sys/detail/internal.hpp"

namespace kal::hash {
namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

constexpr std::size_t kFileChunk = 1024 * 1024;

// The high half of a byte comes first and leading zeros stay, so 0x05 gives "05" and the result
// has exactly 2 * size digits.
std::string to_hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

[[noreturn]] void digest_failed() { throw RuntimeError("Nie udało się obliczyć skrótu (OpenSSL)"); }

class Digest {
public:
    explicit Digest(const EVP_MD* type) : m_context(EVP_MD_CTX_new()) {
        // When the init fails, m_context is already a complete member, so the throw still frees
        // the context.
        if (!m_context || EVP_DigestInit_ex(m_context.get(), type, nullptr) != 1) {
            digest_failed();
        }
    }

    void update(const void* data, std::size_t size) {
        // An empty piece skips the call: its data pointer may be null.
        if (size != 0 && EVP_DigestUpdate(m_context.get(), data, size) != 1) {
            digest_failed();
        }
    }

    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(m_context.get(), digest, &size) != 1) {
            digest_failed();
        }
        // OpenSSL sets size to the digest's own length, 32 bytes for SHA-256, 20 for SHA-1 and 16
        // for MD5; the rest of the buffer is uninitialised and must not be read.
        return to_hex(digest, size);
    }

private:
    DigestContext m_context;
};

std::string digest_hex(const EVP_MD* type, std::string_view bytes) {
    Digest digest(type);
    digest.update(bytes.data(), bytes.size());
    return digest.hex();
}

std::string random_uuid_bytes() {
    std::string bytes = random_bytes(16);
    // RFC 4122: version 4, variant 10xx.
    bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0F) | 0x40);
    // Keeps the low six bits and sets the top two to 10, so 0xFF becomes 0xBF and the first hex
    // digit of this byte is 8, 9, a or b.
    bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3F) | 0x80);
    return bytes;
}

} // namespace

std::string sha256_hex(std::string_view bytes) { return digest_hex(EVP_sha256(), bytes); }

std::string sha1_hex(std::string_view bytes) { return digest_hex(EVP_sha1(), bytes); }

std::string md5_hex(std::string_view bytes) { return digest_hex(EVP_md5(), bytes); }

std::string sha256_file_hex(const std::filesystem::path& path) {
    const sys::detail::FileDescriptor fd = sys::detail::open_for_reading(path);
    Digest digest(EVP_sha256());
    std::vector<char> buffer(kFileChunk);
    for (;;) {
        const std::size_t got =
            sys::detail::read_some(fd.get(), buffer.data(), buffer.size(), path);
        if (got == 0) {
            break;
        }
        // Only the first got bytes belong to this read; after a short one the buffer still holds
        // older bytes behind them.
        digest.update(buffer.data(), got);
    }
    return digest.hex();
}

struct Sha256Stream::Impl {
    SHA256_CTX context{};
};

Sha256Stream::Sha256Stream() : m_impl(std::make_unique<Impl>()) {
    if (SHA256_Init(&m_impl->context) != 1) {
        digest_failed();
    }
}
// Defaulted here and not in the header, because unique_ptr needs the complete Impl to delete it. A
// moved-from stream has a null m_impl and may only be destroyed or assigned to.
Sha256Stream::~Sha256Stream() = default;
Sha256Stream::Sha256Stream(Sha256Stream&&) noexcept = default;
Sha256Stream& Sha256Stream::operator=(Sha256Stream&&) noexcept = default;

void Sha256Stream::update(std::string_view bytes) {
    if (!bytes.empty() && SHA256_Update(&m_impl->context, bytes.data(), bytes.size()) != 1) {
        digest_failed();
    }
}

std::string Sha256Stream::hex() {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    // Pads and finishes the context in place, so saved_state() has to be taken before this.
    if (SHA256_Final(digest, &m_impl->context) != 1) {
        digest_failed();
    }
    return to_hex(digest, sizeof digest);
}

namespace {

constexpr std::string_view kStateTag = "sha256:";
constexpr std::size_t kBlock = SHA256_CBLOCK;

// The context counts bits in two 32-bit halves; shifting right by 3 gives bytes. After 2^29 bytes
// Nh is 1 and Nl is 0.
std::uint64_t bytes_fed(const SHA256_CTX& context) {
    return ((static_cast<std::uint64_t>(context.Nh) << 32) | context.Nl) >> 3;
}

[[noreturn]] void not_a_state() {
    throw ValueError("Zapisany stan skrótu SHA-256 jest uszkodzony");
}

// Takes just the digits to_hex writes; an upper-case "A" is refused as a damaged state.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    not_a_state();
}

// The caller guarantees an even length and room for half as many bytes in out.
void from_hex(std::string_view hex, unsigned char* out) {
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
        out[i] = static_cast<unsigned char>(hex_digit(hex[2 * i]) * 16 + hex_digit(hex[2 * i + 1]));
    }
}

} // namespace

// The text: "sha256:", the eight words of the chaining value (big-endian,
// hex), ":", the count of bytes fed (decimal), ":", the bytes of the open
// block (hex).  The block is kept as bytes by the context, so the text
// reads the same on any machine.
std::string Sha256Stream::saved_state() const {
    const SHA256_CTX& context = m_impl->context;
    unsigned char words[4 * 8];
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t b = 0; b < 4; ++b) {
            words[4 * i + b] = static_cast<unsigned char>(context.h[i] >> (24 - 8 * b));
        }
    }
    std::string state(kStateTag);
    state += to_hex(words, sizeof words);
    state += ":" + std::to_string(bytes_fed(context)) + ":";
    // num is the fill of the open block: after 70 bytes it is 6, giving 12 digits. After a whole
    // number of blocks the text ends with ":".
    state += to_hex(reinterpret_cast<const unsigned char*>(context.data), context.num);
    return state;
}

Sha256Stream Sha256Stream::resumed(std::string_view state) {
    if (state.substr(0, kStateTag.size()) != kStateTag) {
        not_a_state();
    }
    state.remove_prefix(kStateTag.size());
    const std::size_t first = state.find(':');
    // A missing first colon is passed on as npos, since npos + 1 would wrap to 0 and search from
    // the start.
    const std::size_t second = first == std::string_view::npos ? first : state.find(':', first + 1);
    if (first != 64 || second == std::string_view::npos) {
        not_a_state();
    }
    const std::string_view count_text = state.substr(first + 1, second - first - 1);
    const std::string_view open_block = state.substr(second + 1);
    // Nineteen digits stay below 2^64, so stoull cannot overflow, and the digit check keeps out
    // the signs and spaces it would accept.
    if (count_text.empty() || count_text.size() > 19 ||
        count_text.find_first_not_of("0123456789") != std::string_view::npos) {
        not_a_state();
    }
    const std::uint64_t count = std::stoull(std::string(count_text));
    // Below 2^61 the count times 8 still fits 64 bits. The block length must agree with the count,
    // which also keeps the copy into context.data within 63 bytes.
    if (count >= (std::uint64_t{1} << 61) || open_block.size() != 2 * (count % kBlock)) {
        not_a_state();
    }
    // The constructor's SHA256_Init also sets the digest length that SHA256_Final relies on; the
    // text does not carry it.
    Sha256Stream stream;
    SHA256_CTX& context = stream.m_impl->context;
    unsigned char words[4 * 8];
    from_hex(state.substr(0, 64), words);
    for (std::size_t i = 0; i < 8; ++i) {
        context.h[i] = static_cast<SHA_LONG>((static_cast<std::uint32_t>(words[4 * i]) << 24) |
                                             (static_cast<std::uint32_t>(words[4 * i + 1]) << 16) |
                                             (static_cast<std::uint32_t>(words[4 * i + 2]) << 8) |
                                             words[4 * i + 3]);
    }
    const std::uint64_t bits = count << 3;
    // The reverse of bytes_fed().
    context.Nl = static_cast<SHA_LONG>(bits & 0xffffffffU);
    context.Nh = static_cast<SHA_LONG>(bits >> 32);
    std::memset(context.data, 0, sizeof context.data);
    from_hex(open_block, reinterpret_cast<unsigned char*>(context.data));
    context.num = static_cast<unsigned int>(count % kBlock);
    return stream;
}

// A failure part-way throws, so a partly filled string is never returned; a count of 0 gives an
// empty string without calling OpenSSL.
std::string random_bytes(std::size_t count) {
    std::string out(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        // RAND_bytes takes an int count.
        const std::size_t step = std::min<std::size_t>(count - done, 1u << 20);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data() + done),
                       static_cast<int>(step)) != 1) {
            throw RuntimeError("Nie udało się wygenerować losowych bajtów (OpenSSL)");
        }
        done += step;
    }
    return out;
}

std::string uuid4_hex() {
    const std::string bytes = random_uuid_bytes();
    return to_hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string uuid4_text() {
    const std::string hex = uuid4_hex();
    // Bytes 6 and 8 start at digits 12 and 16, so the third group begins with the version and the
    // fourth with the variant.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20);
}

} // namespace kal::hash
