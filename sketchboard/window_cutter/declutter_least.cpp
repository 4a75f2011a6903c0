// The text match of surface labels in its plain form, until the surface
// label targets land.

#include <cctype>
#include <string>

#include "sketchboard/window_cutter/clipping.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

std::string folded(const std::string& code, const std::string& text) {
    std::string result;
    bool space = false;
    // Taking each byte as unsigned keeps std::isspace defined for bytes above 127, such as those
    // of UTF-8 letters.
    for (unsigned char c : text) {
        if (std::isspace(c)) {
            space = true;
            continue;
        }
        // A blank is written only once a visible character follows, so runs shrink to one and
        // white space at either end leaves nothing.
        if (space && !result.empty()) {
            result += ' ';
        }
        space = false;
        result += static_cast<char>(c);
    }
    // For this code "a.b.c" becomes "c"; a text without a point stays whole.
    if (code == "EGDE") {
        const auto point = result.rfind('.');
        if (point != std::string::npos) {
            result = result.substr(point + 1);
        }
    }
    return result;
}

} // namespace

bool surface_label_texts_match(const std::string& code, const std::string& text, const std::string& expected) {
    const std::string a = folded(code, text);
    const std::string b = folded(code, expected);
    // Two empty results do not count as a match.
    return !a.empty() && !b.empty() && a == b;
}

} // namespace kal::sketchboard::window_cutter
