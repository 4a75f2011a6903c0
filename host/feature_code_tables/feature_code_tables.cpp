/*
 * Builds surface labels from a code's prefix and a surface kind, and brings hand-written labels to
 * that form. Normalising first builds the canonical label, then compares it with the written one
 * after blanks and letter case are removed from the latter. Text that does not match is returned
 * exactly as given, so free descriptions survive. StandinTables passes the same two functions on
 * through the Api interface.
 */
#include "host/feature_code_tables/feature_code_tables.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>

#include "common/core/plugin.hpp"

namespace kal::host::feature_code_tables {

namespace {

constexpr std::array<std::string_view, 6> kLabelledSurfaceKinds = {"mb", "kb", "pb",
                                                                   "bt", "zw", "gr"};

// Drops blanks inside the text as well as around it, so " J. MB " becomes "j.mb".
std::string ascii_lower_trimmed(std::string_view text) {
    const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (is_blank(c)) {
            continue; // "j. mb" and "j.mb" are the same label
        }
        // std::tolower is undefined for negative values, which a plain char may hold for non-ASCII
        // bytes, hence the cast.
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

std::string_view prefix_of_code(std::string_view code) {
    if (code == "OTKJ") {
        return "j.";
    }
    if (code == "OTKC") {
        return "ch.";
    }
    // OTKU ends here too, so its canonical label is the bare kind.
    return "";
}

class StandinTables final : public Api {
public:
    std::string bdot500_nawierzchnia_label(std::string_view prefix,
                                           std::string_view surface_kind) const override {
        // The qualification is needed: the bare name would find this member and call itself
        // without end.
        return feature_code_tables::bdot500_nawierzchnia_label(prefix, surface_kind);
    }
    std::string normalize_bdot500_nawierzchnia_text(std::string_view code, std::string_view label,
                                                    std::string_view surface_kind) const override {
        return feature_code_tables::normalize_bdot500_nawierzchnia_text(code, label, surface_kind);
    }
};

} // namespace

std::string bdot500_nawierzchnia_label(std::string_view prefix, std::string_view surface_kind) {
    const std::string kind = ascii_lower_trimmed(surface_kind);
    if (std::find(kLabelledSurfaceKinds.begin(), kLabelledSurfaceKinds.end(), kind) ==
        kLabelledSurfaceKinds.end()) {
        // Empty means that the kind has no label; the normaliser relies on this to leave the text
        // alone.
        return "";
    }
    return std::string(prefix) + kind;
}

std::string normalize_bdot500_nawierzchnia_text(std::string_view code, std::string_view label,
                                                std::string_view surface_kind) {
    if (code != "OTKJ" && code != "OTKC" && code != "OTKU") {
        return std::string(label);
    }
    const std::string kind = ascii_lower_trimmed(surface_kind);
    const std::string canonical = bdot500_nawierzchnia_label(prefix_of_code(code), kind);
    if (canonical.empty()) {
        return std::string(label);
    }
    const std::string written = ascii_lower_trimmed(label);
    const std::string prefix = ascii_lower_trimmed(prefix_of_code(code));
    // For OTKJ with kind "mb", both "MB" and "J. mb" become "j.mb", while "ch.mb" carries another
    // code's prefix and stays as written. An empty label matches nothing and stays empty.
    if (written == kind || written == canonical || written == prefix + kind) {
        return canonical;
    }
    return std::string(label);
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<StandinTables>());
}

} // namespace kal::host::feature_code_tables
