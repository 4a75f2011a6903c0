// The distinguishing tail of fallback identifiers, and the identifier value
// written for EGiB contours: placeholders and digests that the drawing gave a
// new contour become the register's placeholder "0".

#include <string>
#include <string_view>

#include "common/sys/hash.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "common/value/py.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

/// The first `count` characters (code points) of a text.
std::string first_characters(const std::string& text, std::size_t count) {
    // The position moves only by whole characters, so the cut never falls inside a multi-byte
    // sequence; a text shorter than the count comes back whole.
    std::size_t pos = 0;
    for (std::size_t taken = 0; pos < text.size() && taken < count; ++taken) {
        kal::utf8::next(text, pos);
    }
    return text.substr(0, pos);
}

bool starts_with(std::string_view text, std::string_view lead) {
    return text.substr(0, lead.size()) == lead;
}

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

// Takes lokalny_id, else gml_id, and turns each run of characters other than ASCII letters and
// digits into one "_", then strips "_" from both ends: "PL.12//a-" gives "PL_12_a".
std::string make_identifier_suffix(const GMLObject& obj) {
    static const kal::re::Regex separators("[^A-Za-z0-9]+");
    std::string token = pick_first_non_empty({kal::Value(obj.lokalny_id), kal::Value(obj.gml_id)});
    token = kal::text::py_strip(separators.sub(token, "_"), "_");
    if (token.empty()) {
        // Reached when both identifiers are empty or hold nothing but separators. The seed uses
        // only stored fields, so the same object gets the same 12 hex digits on every run.
        const std::string seed =
            obj.object_type + "|" + obj.wersja_id + "|" + std::to_string(obj.coordinates.size());
        token = kal::hash::md5_hex(seed).substr(0, 12);
    }
    return first_characters(token, 48);
}

// The tests run in order, and the first that applies decides: blank, placeholder lead, part after
// the last dot, digest, and finally the stripped text itself.
std::string normalize_egib_contour_identifier(const kal::Value& value, std::string_view fallback) {
    const std::string text = kal::text::py_strip(kal::py::text_or_empty(value));
    if (text.empty()) {
        return std::string(fallback);
    }
    const std::string upper = kal::text::upper(text);
    // Compared against the upper-cased copy, so "kontur_7" is caught as well.
    for (const char* lead : {"KONTUR_", "KONTUR-", "UZYTEK_", "UZYTEK-"}) {
        if (starts_with(upper, lead)) {
            return std::string(fallback);
        }
    }
    // "141201_1.0001.12" gives "12". A text that ends in a dot has no tail and goes on to the
    // digest test.
    if (const auto dot = text.rfind('.'); dot != std::string::npos) {
        std::string tail = kal::text::py_strip(text.substr(dot + 1));
        if (!tail.empty()) {
            return tail;
        }
    }
    std::string compact;
    for (const char c : text) {
        if (c != '-' && c != '_') {
            compact += c;
        }
    }
    // With dashes and underscores removed, a dashed UUID of 36 characters shrinks to the same 32
    // hex digits as a bare digest, so one test covers both.
    if (compact.size() == 32 &&
        compact.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        return std::string(fallback);
    }
    return text;
}

// Only objects marked "new" are normalised. For the others the value is written as it stands, with
// None becoming an empty text.
std::string contour_identifier_for_export(const GMLObject& obj, const kal::Value& value) {
    if (obj.change_type == "new") {
        return normalize_egib_contour_identifier(value, "0");
    }
    return value.is_none() ? std::string() : kal::py::py_str(value);
}

} // namespace kal::sketchboard::schema_writer::shared
