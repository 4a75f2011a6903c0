/*
 * Audits the version history of an exported GML file, alone and, when one is given, against its
 * base file. validate_lifecycle_history() parses the files, groups records by identity and passes
 * one shared vector of lines through the checks, so their order is the order of the report. Checks
 * within the result come first: repeated ids, end fields, version chains and the file rules. The
 * comparison with the base follows. The groups hold plain pointers into the parsed feature
 * vectors, which must stay alive and unchanged until the checks end.
 */
#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "common/xml/element.hpp"
#include "conformance/lineage_audit/lineage_audit.hpp"
#include "conformance/lineage_audit/shared_with_office_intake_audit.hpp"

namespace kal::conformance::lineage_audit {

namespace {

using Records = std::vector<const LifecycleFeature*>;

// One object's records by state. The lists borrow the records and keep the input order, so front()
// is the first record of that state.
struct ObjectStates {
    Records active;
    Records historical;
    Records deleted;
};

ObjectStates split_states(const Records& records) {
    ObjectStates states;
    for (const auto* record : records) {
        // active() is asked first and historical() second; a record that is neither counts as
        // deleted, so each record lands in exactly one list.
        if (record->active()) {
            states.active.push_back(record);
        } else if (record->historical()) {
            states.historical.push_back(record);
        } else {
            states.deleted.push_back(record);
        }
    }
    return states;
}

// Puts a readable word in place of an empty field, so a message shows (brak != 2020-01-01) and not
// a gap.
std::string or_text(const std::string& value, const std::string& fallback) {
    return value.empty() ? fallback : value;
}

// Records whose class yields no database name add nothing, so the set can be empty for a file that
// has records. Being a set, it also gives the names sorted and without repeats.
std::set<std::string> databases_of(const std::vector<LifecycleFeature>& features) {
    std::set<std::string> names;
    for (const auto& record : features) {
        auto name = detail::database_name(record.feature_type);
        if (!name.empty()) {
            names.insert(std::move(name));
        }
    }
    return names;
}

void check_repeated_identifiers(const std::vector<LifecycleFeature>& features,
                                std::vector<std::string>& lines) {
    std::map<std::string, Records> by_gml_id;
    // The identity is part of the key, so two different objects may share a version id without a
    // line.
    std::map<std::pair<Identity, std::string>, Records> by_identity_version;
    for (const auto& record : features) {
        // Blank ids are left out, as two records without gml:id would otherwise be reported as
        // sharing one.
        if (!record.gml_id.empty()) {
            by_gml_id[record.gml_id].push_back(&record);
        }
        if (!record.version_id.empty()) {
            by_identity_version[{record.identity(), record.version_id}].push_back(&record);
        }
    }
    for (const auto& [gml_id, records] : by_gml_id) {
        // One line per repeated value, tied to its first record: three objects with one gml:id
        // give a single line with the count 3.
        if (records.size() >= 2) {
            lines.push_back(detail::issue("BLAD", records.front(),
                                          "Powtorzony gml:id w " + std::to_string(records.size()) +
                                              " obiektach: " + gml_id));
        }
    }
    for (const auto& [key, records] : by_identity_version) {
        if (records.size() >= 2) {
            lines.push_back(detail::issue("BLAD", records.front(),
                                          "Powtorzona para lokalnyId + wersjaId (" + key.second +
                                              ") w " + std::to_string(records.size()) +
                                              " obiektach"));
        }
    }
}

// The records of the base file by identity, every state alike.
using BaseIndex = std::map<Identity, Records>;

// Whether the base holds `record`'s object with the same version fields: a
// record the export carried over as the register had it.
bool carried_from_base(const LifecycleFeature& record, const BaseIndex& base_index) {
    // No entry means an object the base does not hold, or an empty index because no base file was
    // given.
    const auto found = base_index.find(record.identity());
    if (found == base_index.end()) {
        return false;
    }
    // One and the same base record must match in both fields; a version id from one record and a
    // start from another do not count.
    return std::any_of(found->second.begin(), found->second.end(), [&](const auto* base) {
        return base->version_id == record.version_id && base->start_version == record.start_version;
    });
}

void check_end_fields(const std::vector<LifecycleFeature>& features, const BaseIndex& base_index,
                      std::vector<std::string>& lines) {
    for (const auto& record : features) {
        if (!record.end_object.empty() && record.end_version.empty()) {
            lines.push_back(detail::issue(
                "BLAD", &record, "koniecObiekt jest wypelniony, ale brakuje koniecWersjaObiekt"));
        }
        // This test does not depend on the one above: an empty koniecWersjaObiekt also differs
        // from a filled koniecObiekt and gives both lines.
        if (!record.end_object.empty() && record.end_version != record.end_object) {
            lines.push_back(
                detail::issue("BLAD", &record,
                              "koniecObiekt i koniecWersjaObiekt maja rozne wartosci (" +
                                  record.end_object + " != " + record.end_version + ")"));
        }
        // Both fields must be filled, since a missing value is not a difference. The comparison is
        // on raw text, not on date keys.
        if (!record.version_id.empty() && !record.start_version.empty() &&
            record.version_id != record.start_version) {
            // A defect of the register the export had to keep as it was is
            // the base file's, not the export's.
            const bool carried = carried_from_base(record, base_index);
            // With wersjaId 2024-05-10 and a start of 2024-05-11 this is an error, unless the base
            // has a record of the object with the same two values; then it is a remark labelled as
            // the base file's.
            lines.push_back(detail::issue(carried ? "UWAGA" : "BLAD", &record,
                                          "wersjaId jest rozna od startWersjaObiekt (" +
                                              record.version_id + " != " + record.start_version +
                                              ")",
                                          carried ? "PLIK BAZOWY" : ""));
        }
    }
}

// Judges each object from the result file alone. The end of a historical version must be the start
// of exactly one other version, and the chain must close with a single active or deleted one.
void check_version_chains(const std::map<Identity, Records>& by_identity,
                          std::vector<std::string>& lines) {
    for (const auto& [identity, records] : by_identity) {
        const auto states = split_states(records);
        if (states.active.size() > 1) {
            lines.push_back(detail::issue("BLAD", states.active.front(),
                                          "Istnieje " + std::to_string(states.active.size()) +
                                              " aktywnych wersji tego samego obiektu"));
        }
        if (!states.active.empty() && !states.deleted.empty()) {
            lines.push_back(
                detail::issue("BLAD", states.active.front(),
                              "Aktywna i usunieta wersja tego samego obiektu wystepuja razem"));
        }
        // Without historical versions there is no chain to follow, so a lone active or deleted
        // record ends here without a line.
        if (states.historical.empty()) {
            continue;
        }
        // One active or one deleted version gives 1 and passes. Neither gives 0, an open chain;
        // one of each gives 2 and is reported here besides the line above.
        if (states.active.size() + states.deleted.size() != 1) {
            lines.push_back(detail::issue(
                "BLAD", states.historical.front(),
                "Lancuch wersji historycznych nie ma dokladnie jednej wersji koncowej"));
        }
        for (const auto* historical : states.historical) {
            Records successors;
            for (const auto* other : records) {
                // Looks through all states, since a successor may be historical itself. If A ends
                // and B starts at 2021-01-01, and B ends and C starts at 2022-01-01, A finds B and
                // B finds C. The pointer test keeps a version with equal start and end from being
                // its own successor.
                if (other != historical && other->start_version == historical->end_version) {
                    successors.push_back(other);
                }
            }
            if (successors.size() != 1) {
                lines.push_back(detail::issue(
                    "BLAD", historical,
                    "koniecWersjaObiekt nie wskazuje dokladnie jednej kolejnej wersji (" +
                        historical->end_version + ")"));
                // The test below reads successors.front() and so needs exactly one entry.
                continue;
            }
            // Blank version ids are not compared, as two missing values do not make a repeated id.
            if (!historical->version_id.empty() &&
                historical->version_id == successors.front()->version_id) {
                lines.push_back(detail::issue("BLAD", successors.front(),
                                              "Kolejne wersje maja ten sam wersjaId"));
            }
        }
    }
}

// The presentations of both files, each by the gml:id of its object.
struct Presentations {
    // These are references, so both maps must outlive the struct; the caller's two parsed files
    // do.
    const detail::PresentationsByObject& result;
    const detail::PresentationsByObject& base;
};

// Whether the export wrote presentations of `active` other than those the
// base holds for `base`.
bool presentation_changed(const LifecycleFeature& active, const LifecycleFeature& base,
                          const Presentations& presentations) {
    const auto written = presentations.result.find(active.gml_id);
    // Nothing written for this object counts as no change, even when the base does hold
    // presentations for it.
    if (active.gml_id.empty() || written == presentations.result.end()) {
        return false;
    }
    const auto kept = presentations.base.find(base.gml_id);
    // Looks under the base record's own gml:id, since the new version may carry another one.
    // Presentations the base lacks altogether are a change.
    return kept == presentations.base.end() || kept->second != written->second;
}

// Compares one object of the result with its single active base version.
void compare_with_base(const Records& records, const LifecycleFeature& base, bool archive_modified,
                       const Presentations& presentations, Records& without_archive,
                       std::vector<std::string>& lines) {
    // Where an object has several active versions only the first is compared;
    // check_version_chains() reports the surplus.
    const auto states = split_states(records);
    // A version id other than the base's means the export made a new version. The loop below then
    // looks for the base version among the historical records, by its version id.
    if (!states.active.empty() && states.active.front()->version_id != base.version_id) {
        const auto* active = states.active.front();
        Records matching_history;
        for (const auto* historical : states.historical) {
            if (historical->version_id == base.version_id) {
                matching_history.push_back(historical);
            }
        }
        // When modified objects are not archived, the missing copy is expected. The version is
        // only collected here, and the caller writes one summary line for the lot.
        if (matching_history.empty() && !archive_modified) {
            without_archive.push_back(active);
        } else if (matching_history.empty()) {
            lines.push_back(
                detail::issue("BLAD", active,
                              "Nowa wersja aktywna nie ma kopii historycznej wersji bazowej (" +
                                  or_text(base.version_id, "brak wersjaId") + ")"));
        } else {
            // If several copies carry the base version id, the first one stands for them.
            const auto* previous = matching_history.front();
            // Pairs the label for the message with a pointer to the member, so one loop checks
            // three fields.
            const std::pair<const char*, std::string LifecycleFeature::*> fields[] = {
                {"gml:id", &LifecycleFeature::gml_id},
                {"startObiekt", &LifecycleFeature::start_object},
                {"startWersjaObiekt", &LifecycleFeature::start_version}};
            for (const auto& [label, field] : fields) {
                const auto& base_value = base.*field;
                const auto& previous_value = previous->*field;
                // A field the base left empty is not demanded of the copy, while a value the copy
                // lost is reported as "brak".
                if (!base_value.empty() && previous_value != base_value) {
                    lines.push_back(detail::issue("BLAD", previous,
                                                  std::string("Kopia historyczna nie zachowuje ") +
                                                      label + " z bazowego GML (" +
                                                      or_text(previous_value, "brak") +
                                                      " != " + base_value + ")"));
                }
            }
            if (previous->payload != base.payload) {
                lines.push_back(detail::issue(
                    "BLAD", previous,
                    "Kopia historyczna nie zachowuje danych i geometrii wersji bazowej"));
            }
        }
        // Reached with or without a historical copy. A changed presentation alone justifies a new
        // version, so the remark needs both the payload and the presentations to be unchanged.
        if (active->payload == base.payload &&
            !presentation_changed(*active, base, presentations)) {
            lines.push_back(
                detail::issue("UWAGA", active,
                              "Aktywna wersja ma nowy wersjaId, ale dane i geometria sa "
                              "takie same jak w bazowym GML"));
        }
    } else if (!states.active.empty() && states.active.front()->payload != base.payload) {
        // The opposite case: the version id is still the base's, but the content differs, so a
        // change was made without a new version.
        lines.push_back(detail::issue("BLAD", states.active.front(),
                                      "Dane lub geometria zmienily sie wzgledem bazowego GML, ale "
                                      "obiekt zachowal bazowy wersjaId"));
    }
    // Runs whether or not there is an active version. A deleted record must repeat the base
    // version, and the three tests are separate, so one record can give three lines.
    for (const auto* deleted : states.deleted) {
        if (deleted->version_id != base.version_id) {
            lines.push_back(
                detail::issue("BLAD", deleted,
                              "Usunieta wersja nie zachowuje wersjaId z bazowego GML (" +
                                  or_text(deleted->version_id, "brak") +
                                  " != " + or_text(base.version_id, "brak") + ")"));
        }
        // An empty base gml:id demands nothing here, whereas the version ids above are compared
        // even when the base's is empty.
        if (!base.gml_id.empty() && deleted->gml_id != base.gml_id) {
            lines.push_back(detail::issue("BLAD", deleted,
                                          "Usunieta wersja nie zachowuje gml:id z bazowego GML"));
        }
        if (deleted->payload != base.payload) {
            lines.push_back(
                detail::issue("BLAD", deleted,
                              "Usunieta wersja nie zachowuje danych i geometrii z bazowego GML"));
        }
    }
}

// Goes from coarse to fine: same database, shared identities, a single active base version, then
// object by object. The first two steps can end the comparison, because an unrelated base says
// nothing about the history of this file.
void compare_with_base_file(const std::vector<LifecycleFeature>& features,
                            const std::map<Identity, Records>& by_identity,
                            const std::vector<LifecycleFeature>& base_features,
                            const Presentations& presentations, bool archive_modified,
                            std::vector<std::string>& lines) {
    // Anchor for lines about the file as a whole; it is null when the result has no records.
    const auto* first_record = features.empty() ? nullptr : &features.front();

    const auto output_databases = databases_of(features);
    const auto base_databases = databases_of(base_features);
    // Both sets must hold a name. If either file names no database, a mismatch cannot be shown and
    // the comparison goes on.
    if (!output_databases.empty() && !base_databases.empty()) {
        // One common name is enough: a result with A and B fits a base with B and C.
        const bool shared =
            std::any_of(output_databases.begin(), output_databases.end(),
                        [&](const std::string& name) { return base_databases.count(name) > 0; });
        if (!shared) {
            lines.push_back(detail::issue(
                "BLAD", first_record,
                "Bazowy GML dotyczy innej bazy danych (" + kal::text::join(base_databases, ", ") +
                    "); wynik dotyczy " + kal::text::join(output_databases, ", ") +
                    ". Nie wykonano porownania historii z baza."));
            return;
        }
    }

    // Holds only active base records, so an object the base has just in a closed state is treated
    // below as absent.
    std::map<Identity, Records> base_groups;
    for (const auto& record : base_features) {
        if (record.active()) {
            base_groups[record.identity()].push_back(&record);
        }
    }

    const bool any_common =
        std::any_of(by_identity.begin(), by_identity.end(),
                    [&](const auto& entry) { return base_groups.count(entry.first) > 0; });
    if (!any_common) {
        // A historical or deleted record claims that the object existed before, so some trace of
        // it is expected in the base.
        const bool has_prior_versions =
            std::any_of(features.begin(), features.end(),
                        [](const LifecycleFeature& record) { return !record.active(); });
        // Built from base records of any state, unlike base_groups, because a namespace is known
        // even if its objects are closed.
        std::set<std::string> base_namespaces;
        for (const auto& record : base_features) {
            base_namespaces.insert(record.namespace_);
        }
        // A result with only new objects rightly shares no identity with the base; if their
        // namespaces occur there, no line is written. An empty result does not qualify and gets
        // the remark.
        const bool only_new_in_base_namespace =
            !has_prior_versions && !features.empty() &&
            std::all_of(features.begin(), features.end(), [&](const LifecycleFeature& record) {
                return base_namespaces.count(record.namespace_) > 0;
            });
        if (!only_new_in_base_namespace) {
            lines.push_back(detail::issue(
                has_prior_versions ? "BLAD" : "UWAGA", first_record,
                "Brak wspolnych identyfikatorow obiektow z aktywnym stanem bazowego GML. Nie "
                "potwierdzono historii wzgledem wskazanej bazy."));
        }
        // Without prior versions the function goes on, so repeated active versions in the base are
        // still reported below.
        if (has_prior_versions) {
            return;
        }
    }

    for (const auto& [identity, base_records] : base_groups) {
        if (base_records.size() < 2) {
            continue;
        }
        const auto found = by_identity.find(identity);
        // Ties the line to the result's record when the object occurs there, otherwise to the
        // base's. Both vectors got an entry when their key was made, so front() is valid.
        const auto* record =
            found != by_identity.end() ? found->second.front() : base_records.front();
        lines.push_back(detail::issue("UWAGA", record,
                                      "Bazowy GML ma wiecej niz jedna aktywna wersje: " +
                                          detail::identity_label(identity)));
    }

    Records without_archive;
    for (const auto& [identity, records] : by_identity) {
        const auto found = base_groups.find(identity);
        const std::size_t candidates = found == base_groups.end() ? 0 : found->second.size();
        // Comparing needs one unambiguous base version. Zero means the object is not active in the
        // base, and two or more were reported by the loop above.
        if (candidates != 1) {
            const bool has_deleted =
                std::any_of(records.begin(), records.end(),
                            [](const auto* record) { return record->deleted(); });
            // A deletion with no active base version is worth a remark; a new object without one
            // is normal and passes silently.
            if (has_deleted && candidates == 0) {
                lines.push_back(detail::issue(
                    "UWAGA", records.front(),
                    "Usuwany obiekt nie wystepuje jako aktywny w wskazanym bazowym GML"));
            }
            continue;
        }
        // Appends to both without_archive and lines, which is why the summary has to wait until
        // this loop is done.
        compare_with_base(records, *found->second.front(), archive_modified, presentations,
                          without_archive, lines);
    }

    // A single remark for the whole file: 40 new versions without a copy give one line with the
    // count 40.
    if (!without_archive.empty()) {
        lines.push_back(detail::issue(
            "UWAGA", nullptr,
            "Eksport bez archiwum obiektow zmodyfikowanych: " +
                std::to_string(without_archive.size()) +
                " nowych wersji bez kopii historycznej wersji bazowej - zgodnie z ustawieniem "
                "eksportu (TurboEWID, baza mieszana 2015/2021)"));
    }
}

} // namespace

std::vector<std::string>
validate_lifecycle_history(const kal::xml::Element& root,
                           const std::optional<kal::xml::Element>& base_root,
                           bool archive_modified) {
    const auto file = detail::parse_lifecycle_file(root);
    const auto& features = file.features;
    // Groups records of all states, so one entry holds the full set of versions an object has in
    // the result.
    std::map<Identity, Records> by_identity;
    for (const auto& record : features) {
        by_identity[record.identity()].push_back(&record);
    }
    // Declared outside the if, because base_index keeps pointers into its features and is used
    // after that block. Without a base both stay empty.
    detail::LifecycleFile base_file;
    BaseIndex base_index;
    if (base_root) {
        // The assignment must come before the loop; replacing base_file later would leave the
        // index pointing at destroyed records.
        base_file = detail::parse_lifecycle_file(*base_root);
        for (const auto& record : base_file.features) {
            base_index[record.identity()].push_back(&record);
        }
    }

    std::vector<std::string> lines;
    check_repeated_identifiers(features, lines);
    // Takes the index even when it is empty; then no record counts as carried over and a differing
    // wersjaId stays an error.
    check_end_fields(features, base_index, lines);
    check_version_chains(by_identity, lines);

    // Passes on whether a base exists, since the guess about missing predecessors is made only
    // without one.
    const auto file_lines =
        validate_diff_file_rules(features, base_root.has_value(), detail::is_center_extract(root));
    lines.insert(lines.end(), file_lines.begin(), file_lines.end());

    if (base_root) {
        compare_with_base_file(features, by_identity, base_file.features,
                               Presentations{file.presentations, base_file.presentations},
                               archive_modified, lines);
    }
    return lines;
}

} // namespace kal::conformance::lineage_audit
