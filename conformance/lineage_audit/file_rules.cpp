/*
 * Checks the rules that can be judged from the records of one file, without comparing them with a
 * base. validate_diff_file_rules() runs the checks in a fixed order over the same records, and
 * they append finished lines from detail::issue() to one shared vector. BLAD marks an error, UWAGA
 * a remark. The last check infers missing history from dates and is left out when a base file is
 * present or the file is a center extract.
 */
#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "conformance/lineage_audit/lineage_audit.hpp"
#include "conformance/lineage_audit/shared_with_office_intake_audit.hpp"

namespace kal::conformance::lineage_audit {

namespace {

// Cuts on a character boundary, so multi-byte text is not split; a value shorter than count is
// returned whole.
std::string first_code_points(const std::string& value, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count && pos < value.size(); ++i) {
        kal::utf8::next(value, pos);
    }
    return value.substr(0, pos);
}

// Compares the keys from date_key() as strings but prints the raw field values. A pair with an
// empty key is skipped and equal keys pass. The three tests are independent, so one record can
// give three lines.
void check_date_order(const LifecycleFeature& record, std::vector<std::string>& lines) {
    using detail::date_key;
    const auto start_object = date_key(record.start_object);
    const auto start_version = date_key(record.start_version);
    const auto end_version = date_key(record.end_version);
    const auto end_object = date_key(record.end_object);
    if (!end_version.empty() && !start_version.empty() && end_version < start_version) {
        lines.push_back(detail::issue("BLAD", &record,
                                      "koniecWersjaObiekt wczesniejszy niz startWersjaObiekt (" +
                                          record.end_version + " < " + record.start_version + ")"));
    }
    if (!end_object.empty() && !start_object.empty() && end_object < start_object) {
        lines.push_back(detail::issue("BLAD", &record,
                                      "koniecObiekt wczesniejszy niz startObiekt (" +
                                          record.end_object + " < " + record.start_object + ")"));
    }
    if (!start_version.empty() && !start_object.empty() && start_version < start_object) {
        lines.push_back(detail::issue("BLAD", &record,
                                      "startWersjaObiekt wczesniejszy niz startObiekt (" +
                                          record.start_version + " < " + record.start_object +
                                          ")"));
    }
}

// An id that matches neither pattern is not a placeholder and gets no remark from this check.
bool is_placeholder_local_id(const std::string& local_id) {
    return detail::XSD_LOCAL_ID().search(local_id).has_value() &&
           !detail::HEX_UUID().search(local_id).has_value();
}

void check_classes_per_local_id(const std::vector<LifecycleFeature>& features,
                                std::vector<std::string>& lines) {
    // (namespace, lokalnyId) -> classes in order of first appearance, each
    // with the first record that carries it.
    std::map<std::pair<std::string, std::string>,
             std::vector<std::pair<std::string, const LifecycleFeature*>>>
        per_class;
    for (const auto& record : features) {
        // The namespace is part of the key, so the same lokalnyId in two namespaces is not a
        // clash.
        auto& classes = per_class[{record.namespace_, record.local_id}];
        // A class is entered once per key, so several versions of one object in the same class
        // stay below the limit of two.
        const bool known = std::any_of(classes.begin(), classes.end(), [&](const auto& entry) {
            return entry.first == record.feature_type;
        });
        if (!known) {
            classes.emplace_back(record.feature_type, &record);
        }
    }
    for (const auto& [key, classes] : per_class) {
        if (classes.size() < 2) {
            continue;
        }
        std::vector<std::string> names;
        for (const auto& entry : classes) {
            names.push_back(entry.first);
        }
        // Sorts a copy of the names for the message; classes keeps its order, so the line is tied
        // to the first record seen with this key.
        std::sort(names.begin(), names.end());
        lines.push_back(detail::issue("BLAD", classes.front().second,
                                      "Ten sam lokalnyId w jednej przestrzeni nazw w klasach: " +
                                          kal::text::join(names, ", ")));
    }
}

// Counts objects, not records, and needs two passes: the latest version day must be known from the
// whole file before an object can be judged against it.
void check_without_previous(const std::vector<LifecycleFeature>& features,
                            std::vector<std::string>& lines) {
    using detail::date_key;
    std::map<Identity, std::vector<const LifecycleFeature*>> by_identity;
    std::string work_day;
    for (const auto& record : features) {
        by_identity[record.identity()].push_back(&record);
        if (!record.start_version.empty()) {
            // Takes the latest day from records of any state. For a key such as
            // 2024-05-10T08:00:00 ten code points are the day, and string order is date order.
            work_day = std::max(work_day, first_code_points(date_key(record.start_version), 10));
        }
    }
    std::size_t counted = 0;
    for (const auto& [identity, records] : by_identity) {
        bool changed_on_work_day = false;
        bool has_historical = false;
        for (const auto* record : records) {
            has_historical = has_historical || record->historical();
            if (!record->active() || record->start_version.empty() ||
                record->start_object.empty()) {
                continue;
            }
            const auto version_key = date_key(record->start_version);
            // A version later than the object start is not the first one. With object start
            // 2020-01-01, version start 2024-05-10 and 2024-05-10 as the latest day, the object is
            // marked; with equal keys it is not.
            if (version_key > date_key(record->start_object) &&
                first_code_points(version_key, 10) == work_day) {
                changed_on_work_day = true;
            }
        }
        // Decided after the inner loop, because a historical record anywhere in the group cancels
        // the mark.
        if (changed_on_work_day && !has_historical) {
            ++counted;
        }
    }
    if (counted > 0) {
        // One summary line with the count, tied to no record.
        lines.push_back(detail::issue(
            "UWAGA", nullptr,
            "Bez pliku bazowego: " + std::to_string(counted) +
                " obiektow w kolejnej wersji bez zamknietej poprzedniej wersji w pliku - eksport "
                "bez archiwum obiektow zmodyfikowanych (styl ZurovIDE) albo obiekty wspierajace; "
                "historie potwierdzi dopiero plik bazowy."));
    }
}

} // namespace

// Lines come back grouped by check, not by record: date order first, then placeholder ids, classes
// and missing predecessors.
std::vector<std::string> validate_diff_file_rules(const std::vector<LifecycleFeature>& features,
                                                  bool with_base, bool center_extract) {
    std::vector<std::string> lines;
    for (const auto& record : features) {
        check_date_order(record, lines);
    }
    for (const auto& record : features) {
        if (is_placeholder_local_id(record.local_id)) {
            lines.push_back(detail::issue(
                "UWAGA", &record,
                "lokalnyId nie jest szesnastkowym UUID (zgodny tylko z wzorcem XSD [A-Za-z0-9]) - "
                "prawdopodobnie zaslepka identyfikatora"));
        }
    }
    check_classes_per_local_id(features, lines);
    if (!with_base && !center_extract) {
        check_without_previous(features, lines);
    }
    return lines;
}

} // namespace kal::conformance::lineage_audit
