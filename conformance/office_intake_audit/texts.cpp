/*
 * Three independent checks on text and file facts, each returning finished report lines, with an
 * empty vector when there is nothing to say. The whitespace check walks the elements of the
 * changed features, while the other two work from a path, and the age check also asks the file
 * system for a date. Their findings are UWAGA or INFO and come from detail::issue, which gets a
 * feature pointer in the whitespace check alone.
 */
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "conformance/lineage_audit/shared_with_office_intake_audit.hpp"
#include "conformance/office_intake_audit/detail/internal.hpp"

namespace kal::conformance::office_intake_audit {

namespace la = kal::conformance::lineage_audit::detail;

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;

// Both separators are cut on every platform, so C:\dane\a.gml gives a.gml on Linux too. A path
// ending in a separator gives an empty name.
std::string last_component(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

double system_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since_epoch).count();
}

} // namespace

std::vector<std::string> check_text_whitespace(const detail::Features& changed) {
    std::vector<std::string> lines;
    for (const auto& feature : changed) {
        if (!feature.active) {
            continue;
        }
        for (const auto& element : feature.element.iter()) {
            const auto name = la::node_local_name(element);
            if (!la::name_in(name, detail::NAME_FIELDS)) {
                continue;
            }
            const auto value = element.text_or_empty();
            if (value.empty()) {
                continue;
            }
            // Two conditions are needed: stripping finds space at the ends, the search finds
            // doubled plain spaces inside. A single tab between words meets neither.
            if (value != kal::text::py_strip(value) || value.find("  ") != std::string::npos) {
                lines.push_back(detail::issue("UWAGA", CODE_TEXT_WHITESPACE,
                                              name + " = \xE2\x80\x9E" + value + "\xE2\x80\x9D",
                                              &feature));
            }
        }
    }
    return lines;
}

std::vector<std::string> check_file_name(std::string_view path) {
    const auto name = last_component(path);
    // The full match refuses anything after the extension, such as 123-EGiB.gml.bak.
    if (detail::FILE_NAME_RE().fullmatch(name)) {
        return {};
    }
    return {detail::issue("UWAGA", CODE_FILE_NAME,
                          name + " (wzor: <identyfikator zgloszenia>-<EGiB|GESUT|BDOT500>.gml)")};
}

// Without a value for now the system clock is used; a caller that passes one, in seconds since the
// Unix epoch, gets a repeatable result.
std::vector<std::string> check_base_age(std::string_view base_gml_path, std::optional<double> now) {
    if (base_gml_path.empty()) {
        return {};
    }
    const std::filesystem::path path{std::string(base_gml_path)};
    std::error_code error;
    // The error_code overload does not throw on a file system error but returns false, so an
    // unreadable path ends quietly like a missing file.
    if (!std::filesystem::is_regular_file(path, error)) {
        return {};
    }
    const double modified = static_cast<double>(kal::fs::mtime_ns(path)) / 1e9;
    const double current = now ? *now : system_now();
    // Floor, not truncation: a file dated 10 seconds in the future is -1 days old rather than 0.
    // Either way it is under the limit and gives no line.
    const auto age_days =
        static_cast<long long>(std::floor((current - modified) / SECONDS_PER_DAY));
    if (age_days <= BASE_AGE_INFO_DAYS) {
        return {};
    }
    const char* severity = age_days > BASE_AGE_WARNING_DAYS ? "UWAGA" : "INFO";
    return {detail::issue(severity, CODE_BASE_AGE,
                          "plik bazowy " + last_component(base_gml_path) + " ma " +
                              std::to_string(age_days) + " dni (wg daty pliku na dysku)")};
}

} // namespace kal::conformance::office_intake_audit
