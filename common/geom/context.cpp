// The per-thread GEOS context and the translation of its failures.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include <geos_c.h>

#include "common/core/errors.hpp"
#include "common/geom/detail/internal.hpp"

namespace kal::geom::detail {
namespace {

// GEOS messages are one line; longer ones are cut, never reallocated, so the
// handlers cannot fail.
constexpr std::size_t message_capacity = 2048;

// Trivially destructible, so that it stays readable while the thread's other
// thread_local objects are destroyed; the closer below ends the context.
struct ContextSlot {
    GEOSContextHandle_t handle;
    bool finished;
    std::array<char, message_capacity> error;
    std::array<char, message_capacity> notice;
};

// Zero-initialised: no handle, not finished, and both messages empty. Each thread has its own
// slot, so no lock is needed.
thread_local ContextSlot t_slot{};

// Some GEOS messages end in a newline; it is dropped so that the text can be
// embedded in a line of a report.
void store_message(std::array<char, message_capacity>& target, const char* message) noexcept {
    // At most 2047 bytes are taken, which leaves room for the terminator written below. A null
    // message counts as length 0 and stores an empty text.
    std::size_t length = message == nullptr ? 0 : ::strnlen(message, message_capacity - 1);
    while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r')) {
        --length;
    }
    if (length > 0) {
        std::memcpy(target.data(), message, length);
    }
    target[length] = '\0';
}

// The userdata pointer is the slot registered in acquire(), so the message lands in the storage of
// the thread that made the context.
void on_error(const char* message, void* userdata) noexcept {
    store_message(static_cast<ContextSlot*>(userdata)->error, message);
}

void on_notice(const char* message, void* userdata) noexcept {
    store_message(static_cast<ContextSlot*>(userdata)->notice, message);
}

struct ContextCloser {
    ContextCloser() = default;
    ContextCloser(const ContextCloser&) = delete;
    ContextCloser& operator=(const ContextCloser&) = delete;
    ContextCloser(ContextCloser&&) = delete;
    ContextCloser& operator=(ContextCloser&&) = delete;
    ~ContextCloser() {
        if (t_slot.handle != nullptr) {
            GEOS_finish_r(t_slot.handle);
            t_slot.handle = nullptr;
        }
        // Marks the thread as past its context. Without the flag a later acquire() would make a
        // second context that nothing would finish.
        t_slot.finished = true;
    }
};

// Returns the existing handle, or null once the closer has run, and otherwise creates the context.
// A failed GEOS_init_r leaves the slot unchanged, so the next call tries again.
GEOSContextHandle_t acquire() noexcept {
    if (t_slot.handle != nullptr || t_slot.finished) {
        return t_slot.handle;
    }
    GEOSContextHandle_t handle = GEOS_init_r();
    if (handle == nullptr) {
        return nullptr;
    }
    GEOSContext_setErrorMessageHandler_r(handle, on_error, &t_slot);
    GEOSContext_setNoticeMessageHandler_r(handle, on_notice, &t_slot);
    t_slot.handle = handle;
    // Constructed on this first pass, so it is destroyed at thread exit
    // after every thread_local that was made later and may still hold geometries.
    thread_local ContextCloser closer;
    return handle;
}

} // namespace

GEOSContextHandle_t context() {
    GEOSContextHandle_t handle = acquire();
    if (handle == nullptr) {
        throw GeometryError("Nie można utworzyć kontekstu biblioteki GEOS");
    }
    return handle;
}

GEOSContextHandle_t begin_call() {
    GEOSContextHandle_t handle = context();
    t_slot.error[0] = '\0';
    t_slot.notice[0] = '\0';
    return handle;
}

GEOSContextHandle_t release_context() noexcept { return acquire(); }

std::string last_error() { return std::string(t_slot.error.data()); }

std::string last_notice() { return std::string(t_slot.notice.data()); }

void raise_geos_error(std::string_view operation) {
    std::string message = last_error();
    if (message.empty()) {
        message = "Operacja biblioteki GEOS nie powiodła się: " + std::string(operation);
    }
    throw GeometryError(message);
}

// GEOS predicates return a char with three outcomes, so it cannot be used as a bool directly: 2
// means an exception and would otherwise read as true.
bool check_predicate(char result, std::string_view operation) {
    if (result == 2) {
        raise_geos_error(operation);
    }
    return result == 1;
}

Geometry adopt_checked(GEOSGeometry* result, std::string_view operation) {
    if (result == nullptr) {
        raise_geos_error(operation);
    }
    return GeometryAccess::adopt(result);
}

void CoordSeqDeleter::operator()(GEOSCoordSequence* sequence) const noexcept {
    release_with_context(
        [sequence](GEOSContextHandle_t handle) { GEOSCoordSeq_destroy_r(handle, sequence); });
}

void require_finite(double x, double y) {
    if (std::isfinite(x) && std::isfinite(y)) {
        return;
    }
    const auto shown = [](double value) {
        char text[32];
        // Prints up to 15 significant digits; with sign, point and exponent that fits in 32 bytes.
        // A NaN or an infinity comes out as a word.
        std::snprintf(text, sizeof text, "%.15g", value);
        return std::string(text);
    };
    throw GeometryError("Położenie (" + shown(x) + ", " + shown(y) +
                        ") nie jest parą skończonych liczb: geometrii z nim nie zbudowano");
}

// Flattens the pairs to x0, y0, x1, y1 and so on, the layout GEOS copies from; the two zero
// arguments say that there is no Z and no M. All coordinates are checked before GEOS is called, so
// a bad one leaves nothing to free.
CoordSeqPtr make_sequence(const std::vector<Coord>& coords) {
    std::vector<double> flat;
    flat.reserve(coords.size() * 2);
    for (const Coord& coord : coords) {
        require_finite(coord.x, coord.y);
        flat.push_back(coord.x);
        flat.push_back(coord.y);
    }
    const unsigned int count = to_count(coords.size());
    GEOSContextHandle_t handle = begin_call();
    GEOSCoordSequence* sequence = GEOSCoordSeq_copyFromBuffer_r(handle, flat.data(), count, 0, 0);
    if (sequence == nullptr) {
        raise_geos_error("GEOSCoordSeq_copyFromBuffer");
    }
    return CoordSeqPtr(sequence);
}

// Copies the values out, so the result does not depend on how long the sequence lives. The
// sequence itself is not freed here.
std::vector<Coord> read_sequence(const GEOSCoordSequence* sequence) {
    GEOSContextHandle_t handle = begin_call();
    unsigned int size = 0;
    if (GEOSCoordSeq_getSize_r(handle, sequence, &size) == 0) {
        raise_geos_error("GEOSCoordSeq_getSize");
    }
    std::vector<double> flat(static_cast<std::size_t>(size) * 2);
    // The copy is skipped for an empty sequence, where the buffer has no elements and data() may
    // be null.
    if (size > 0 && GEOSCoordSeq_copyToBuffer_r(handle, sequence, flat.data(), 0, 0) == 0) {
        raise_geos_error("GEOSCoordSeq_copyToBuffer");
    }
    std::vector<Coord> coords;
    coords.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        coords.push_back(Coord{flat[2 * i], flat[2 * i + 1]});
    }
    return coords;
}

unsigned int to_count(std::size_t count) {
    // A plain cast would wrap: where unsigned int has 32 bits, 4294967297 elements would be passed
    // to GEOS as 1.
    if (count > std::numeric_limits<unsigned int>::max()) {
        throw ValueError("Zbyt wiele elementów dla biblioteki GEOS: " + std::to_string(count));
    }
    return static_cast<unsigned int>(count);
}

} // namespace kal::geom::detail
