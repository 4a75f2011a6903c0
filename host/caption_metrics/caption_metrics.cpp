/*
 * Measures text by counting its characters, with no font involved, and places a reference bar
 * under a drawing text from that width. Both operations are offered through an Api object in the
 * plugin registry. The register functions decide what callers find there: the working object, one
 * that fails in a chosen way, or nothing. Each call replaces or removes what stood under the name
 * before.
 */
#include "host/caption_metrics/caption_metrics.hpp"

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"

namespace kal::host::caption_metrics {

namespace {

// Counts every UTF-8 byte except continuation bytes, which have the form 10xxxxxx. "ł" is C5 82,
// and 82 is skipped, so it counts as one.
std::size_t code_points_of(const std::string& text) {
    std::size_t code_points = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0U) != 0x80U) {
            ++code_points;
        }
    }
    return code_points;
}

[[noreturn]] void fail(Failure failure) {
    switch (failure) {
    case Failure::Import:
        throw kal::ImportError("Brak modułu sketchboard.caption_metrics");
    case Failure::Os:
        throw kal::OsError("Nie można odczytać czcionki");
    case Failure::Value:
        throw kal::ValueError("Nieprawidłowy tekst");
    // Type leaves the switch for the throw at the end. That throw also keeps the [[noreturn]]
    // promise for any other value.
    case Failure::Type:
    case Failure::ThreePoints:
        break;
    }
    throw kal::TypeError("Nieobsługiwany typ tekstu");
}

} // namespace

Value shape_text(const std::string& text) {
    const double right = static_cast<double>(code_points_of(text)) * ADVANCE;
    return Value::map(
        {{"inkBounds", Value::list({Value(0.0), Value(0.0), Value(right), Value(1.0)})}});
}

// At rotation 0, "abcd" of height 2 inserted at (10, 10) with gap 0.5 has half = 4 * 0.6 * 2 / 2 =
// 2.4 and drop = 1.5, so the bar runs from (7.6, 8.5) to (12.4, 8.5).
Value text_reference_bar(const kal::host::sheet_items::DxfEntity& text, double gap) {
    if (text.points.empty()) {
        throw kal::ValueError("Tekst bez punktu wstawienia");
    }
    const double half =
        static_cast<double>(code_points_of(text.text_content)) * ADVANCE * text.text_height / 2.0;
    const double drop = text.text_height / 2.0 + gap;
    const double r = text.text_rotation * M_PI / 180.0;
    const double ux = std::cos(r);
    const double uy = std::sin(r);
    // (vx, vy) is the text direction turned a quarter turn counterclockwise, the text's own "up".
    // Subtracting it keeps the bar under the text at any rotation.
    const double vx = -uy;
    const double vy = ux;
    const auto [x, y] = text.points.front();
    const double cx = x - drop * vx;
    const double cy = y - drop * vy;
    return Value::list({Value::tuple({Value(cx - half * ux), Value(cy - half * uy)}),
                        Value::tuple({Value(cx + half * ux), Value(cy + half * uy)})});
}

void register_unavailable() { kal::plugin::Registry::instance().remove(MODULE_NAME); }

std::shared_ptr<Api> register_failing(Failure failure) {
    auto api = std::make_shared<Api>();
    if (failure == Failure::ThreePoints) {
        api->text_reference_bar = [](const kal::host::sheet_items::DxfEntity&, double) {
            return Value::list({Value::tuple({Value(0.0), Value(0.0)}),
                                Value::tuple({Value(1.0), Value(0.0)}),
                                Value::tuple({Value(2.0), Value(0.0)})});
        };
    } else {
        // The return type has to be written out: the body only throws, so it would be deduced as
        // void and the lambda would not fit the member.
        api->shape_text = [failure](const std::string&) -> Value { fail(failure); };
        api->text_reference_bar = [failure](const kal::host::sheet_items::DxfEntity&,
                                            double) -> Value { fail(failure); };
    }
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

// The caller gets the same object that is handed to the registry, so it can change members after
// registration.
std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::caption_metrics
