/*
 * Reduces the written goals of a job to a plain comparable form and searches it for known
 * fragments to name a work profile. Normalising has to come first, because the fragments are
 * written without diacritics and with "cp" for the longer design phrase. The rule table sets both
 * what matches and the order of keys in a combined profile.
 */
#include "host/job_kinds/job_kinds.hpp"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"

namespace kal::host::job_kinds {

namespace {

struct ProfileRule {
    std::string_view key;
    std::array<std::string_view, 3> fragments;
};

// In the order the keys of a combined profile are written.
constexpr std::array<ProfileRule, 6> RULES = {{
    {"mdcp", {"mapa do cp", "mapy do cp", ""}},
    {"inwentaryzacja", {"inwentaryzac", "", ""}},
    {"podzial", {"podzial", "", ""}},
    {"wznowienie", {"wznowien", "wyznaczen", ""}},
    {"rozgraniczenie", {"rozgraniczen", "", ""}},
    {"aktualizacja", {"aktualizac", "", ""}},
}};

bool rule_matches(const ProfileRule& rule, const std::string& goal) {
    // Whole word only, which a fragment in the table could not express: "mdcpx" must not match.
    static const re::Regex mdcp_word(R"(\bmdcp\b)");
    if (rule.key == "mdcp" && mdcp_word.search(goal)) {
        return true;
    }
    for (const std::string_view fragment : rule.fragments) {
        // Empty entries pad the array to three. Searching for an empty text succeeds at once, so
        // without this check every padded rule would match any goal.
        if (!fragment.empty() && goal.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string normalize_goal(const Value& goal) {
    std::string text = text::lower(py::text_or_empty(goal));
    text = text::replace_all(text, "\xC5\x82", "l"); // ł has no decomposition
    text = text::strip_combining(text::nfkd(text));
    text = text::collapse_ws(text);
    // Runs after white space is collapsed, so a blank behind the stop cannot hide it.
    while (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    // The ending after "proj" is optional because a final stop is already gone: "cel. proj." at
    // the end of a goal arrives as "cel. proj".
    static const re::Regex design(R"(\bcel(?:ow|\.)\s*proj(?:ektowych|\.)?)");
    return text::collapse_ws(design.sub(text, "cp"));
}

WorkProfile detect_work_profile(const Value& cel, const Value& cel2) {
    // The bar keeps a fragment from matching across the two goals: "mapa do" and "cp" joined by a
    // blank would read as "mapa do cp".
    const std::string goals = normalize_goal(cel) + " | " + normalize_goal(cel2);
    std::vector<std::string> keys;
    for (const ProfileRule& rule : RULES) {
        if (rule_matches(rule, goals)) {
            keys.emplace_back(rule.key);
        }
    }
    if (keys.empty()) {
        return WorkProfile{"inne"};
    }
    if (keys.size() == 1) {
        return WorkProfile{keys.front()};
    }
    return WorkProfile{"combined:" + text::join(keys, "+")};
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Api>());
}

} // namespace kal::host::job_kinds
