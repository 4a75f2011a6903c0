#include "common/sys/hash.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "common/core/errors.hpp"
#include "common/sys/internal.hpp"

namespace kal::hash {
namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

constexpr std::size_t kFileChunk = 1024 * 1024;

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
        if (!m_context || EVP_DigestInit_ex(m_context.get(), type, nullptr) != 1) {
            digest_failed();
        }
    }

    void update(const void* data, std::size_t size) {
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
        digest.update(buffer.data(), got);
    }
    return digest.hex();
}

struct Sha256Stream::Impl {
    Digest digest{EVP_sha256()};
};

Sha256Stream::Sha256Stream() : m_impl(std::make_unique<Impl>()) {}
Sha256Stream::~Sha256Stream() = default;
Sha256Stream::Sha256Stream(Sha256Stream&&) noexcept = default;
Sha256Stream& Sha256Stream::operator=(Sha256Stream&&) noexcept = default;

void Sha256Stream::update(std::string_view bytes) {
    m_impl->digest.update(bytes.data(), bytes.size());
}

std::string Sha256Stream::hex() { return m_impl->digest.hex(); }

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
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20);
}

} // namespace kal::hash
