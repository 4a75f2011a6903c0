// The named arguments of the differential export made from the answers of
// the export step, and the subject filter and subset answers they read.

#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_schema_outline/export_step.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"
#include "operat/ledger_schema_outline/new_objects.hpp"

namespace kal::operat::ledger_schema_outline {

namespace {

/// The key text of a row: its `key` as text (kal::KeyError when absent).
std::string key_of(const Value& row) { return kal::py::py_str(row["key"]); }

/// A field that counts as set, an absent one counting as `absent`.
bool flag(const Value& row, std::string_view field, bool absent) {
    // Only a missing field takes the `absent` value; a field present as null, false, zero or empty
    // counts as not set. With `absent` true, a row without `selectable` passes, while a row
    // holding a null there does not.
    const Value* value = row.find(field);
    return value == nullptr ? absent : kal::py::truthy(*value);
}

// Compares exactly, without trimming or case folding. A null or a non-text value is simply no
// match, so callers can pass an answer of whatever kind.
bool is_text(const Value& value, std::string_view text) {
    return value.is_str() && value.as_str() == text;
}

// Walks `a`, which has to be a set, so the result is a subset of it; neither operand is changed.
Value intersection(const Value& a, const Value& b) {
    Value both = Value::set();
    for (const auto& item : a.as_set()) {
        if (b.includes(item)) {
            both.add(item);
        }
    }
    return both;
}

/// The answer lookup of one call of argumenty_eksportu.
class Answers {
public:
    // Keeps a reference, not a copy, so the decisions value must outlive this object.
    explicit Answers(const Value& decisions) : m_decisions(decisions) {}
    Value operator()(const std::string& decision_id, const Value& fallback = Value()) const {
        // A decision that is absent or null yields the fallback, and so does a `decisions` value
        // that is no map. The fallback stands for a question that was not asked, not for one left
        // open.
        const Value* decision = m_decisions.is_map() ? m_decisions.find(decision_id) : nullptr;
        if (decision == nullptr || decision->is_none()) {
            return fallback;
        }
        // A recorded decision must have been answered. An open one stops the whole call instead of
        // quietly falling back to a default.
        if (!is_text((*decision)["status"], "answered")) {
            throw kal::ValueError("Otwarta decyzja " + decision_id);
        }
        // The answer is returned as recorded, so a null answer stays null and does not turn into
        // the fallback.
        return (*decision)["answer"];
    }

private:
    const Value& m_decisions;
};

} // namespace

namespace detail {

// Null and empty differ here: null admits every row, while an empty set admits none. A row passes
// by its short number or by its full `id_dzialki`, so the filter may hold either form.
bool allowed(const Value& item, const Value& allowed_set) {
    if (allowed_set.is_none()) {
        return true;
    }
    if (allowed_set.includes(Value(short_(item)))) {
        return true;
    }
    // A row without an identifier is looked up as the empty text, so it passes here only if the
    // filter itself holds an empty text.
    const Value* id = item.find("id_dzialki");
    return allowed_set.includes(Value(id == nullptr ? std::string() : kal::py::text_or_empty(*id)));
}

Value subject_parcel_items(const Value& analiza) {
    Value rows = Value::list();
    const Value* subjects = analiza.find("przedmiotowe");
    // Missing, null or empty subjects give no rows. This is the opposite of `allowed`, where null
    // admits everything, so the check must come before the filter is applied.
    if (subjects == nullptr || !kal::py::truthy(*subjects)) {
        return rows;
    }
    // The subjects may come as a list or a set; copying them into a set gives one form for the
    // lookups and drops duplicates.
    Value members = Value::set();
    for (const auto& subject : *subjects) {
        members.add(subject);
    }
    const Value* dzialki = analiza.find("dzialki");
    if (dzialki == nullptr || !kal::py::truthy(*dzialki)) {
        return rows;
    }
    for (const auto& row : *dzialki) {
        if (allowed(row, members)) {
            rows.push_back(row);
        }
    }
    return rows;
}

// Tries the three keyword answers first and only then reads the answer as a list of short numbers.
// The result holds full row keys, not the short numbers that were typed.
Value subset_keys(const Value& items, const Value& answer, const std::string& default_flag) {
    Value keys = Value::set();
    if (is_text(answer, "zadne")) {
        return keys;
    }
    if (is_text(answer, "wszystkie")) {
        for (const auto& row : items) {
            keys.add(Value(key_of(row)));
        }
        return keys;
    }
    if (is_text(answer, "domyslne")) {
        for (const auto& row : items) {
            // A row without the default flag counts as unchecked, so "domyslne" picks only rows
            // whose flag is present and set.
            if (flag(row, default_flag, false)) {
                keys.add(Value(key_of(row)));
            }
        }
        return keys;
    }
    // An answer of "12, ,15" becomes the pieces "12" and "15": spaces around a piece are trimmed
    // and empty pieces dropped. A null answer gives no pieces and so selects nothing.
    std::vector<std::string> pieces;
    for (const auto& piece :
         kal::text::py_split(answer.is_none() ? std::string() : kal::py::py_str(answer), ",")) {
        const std::string trimmed = kal::text::py_strip(piece);
        if (!trimmed.empty()) {
            pieces.push_back(trimmed);
        }
    }
    // Going through the rows rather than the pieces means that two rows sharing a short number are
    // both selected. A piece that matches no row is ignored without an error.
    for (const auto& row : items) {
        const std::string number = short_(row);
        for (const auto& piece : pieces) {
            if (piece == number) {
                keys.add(Value(key_of(row)));
                break;
            }
        }
    }
    return keys;
}

} // namespace detail

Value argumenty_eksportu(const Value& analiza, const Value& decisions) {
    ensure_loaded(); // the planner's short numbers are bound through it
    // The lookup throws at the first open decision it reads, so the order of the reads below
    // decides which identifier the error names.
    const Answers answer(decisions);

    // Forced parcels.
    const Value parcels_answer = answer("gml_dzialki", Value("wymagane"));
    // "wszystkie" forces every parcel. Any other answer still forces the required ones, and
    // "przedmiotowe" adds the subject parcels to them; being a set, it keeps a parcel that is both
    // required and a subject just once.
    Value forced = Value::set();
    if (is_text(parcels_answer, "wszystkie")) {
        for (const auto& row : analiza["dzialki"]) {
            forced.add(Value(key_of(row)));
        }
    } else {
        for (const auto& row : analiza["dzialki"]) {
            if (detail::is_required(row)) {
                forced.add(Value(key_of(row)));
            }
        }
        if (is_text(parcels_answer, "przedmiotowe")) {
            for (const auto& row : detail::subject_parcel_items(analiza)) {
                forced.add(Value(key_of(row)));
            }
        }
    }
    // This set and the contour set do not force anything themselves. They are only intersected
    // with `forced` below, so a skipped parcel that is not forced stays out of the settings.
    Value skipped = Value::set();
    for (const auto& row : analiza["pomijane"]) {
        skipped.add(Value(key_of(row)));
    }
    Value contour_touched = Value::set();
    for (const auto& row : analiza["kontury"]) {
        contour_touched.add(Value(key_of(row)));
    }

    Value clusters = Value::set();
    // Without the answer "wszystkie" the cluster set stays empty. With it, a building is left out
    // only when its `selectable` field is present and not set.
    if (is_text(answer("gml_budynki", Value("zmienione")), "wszystkie")) {
        for (const auto& row : analiza["budynki"]) {
            if (flag(row, "selectable", true)) {
                clusters.add(Value(key_of(row)));
            }
        }
    }

    // Inherited values: a suggestion that is not null is taken without asking.
    const auto inherited_text = [&](const char* list, const char* suggestion,
                                    const std::string& prefix) {
        Value assignments = Value::map();
        for (const auto& row : analiza[list]) {
            const std::string key = kal::py::py_str(row["key"]);
            Value value = row.get_or(suggestion);
            if (value.is_none()) {
                // The question is read only when there is no suggestion, so an open decision for a
                // row that has one does not stop the export. For key "7" and prefix "gml_kw:" the
                // identifier is "gml_kw:7".
                value = answer(prefix + key);
            }
            std::string text;
            // "brak" and unset values both end as an empty text, whether they come from a
            // suggestion or an answer.
            if (!is_text(value, "brak") && kal::py::truthy(value)) {
                text = kal::py::py_str(value);
            }
            // The key is stored even when the text is empty, so each row of the list has an entry
            // in the map.
            assignments.set(key, Value(text));
        }
        return assignments;
    };
    const Value jrg2 = inherited_text("jrg2", "suggested_jrg2", "gml_jrg2:");
    const Value kw = inherited_text("kw", "suggested_kw", "gml_kw:");
    Value addresses = Value::map();
    for (const auto& row : analiza["adresy"]) {
        const std::string key = kal::py::py_str(row["key"]);
        Value value = row.get_or("suggested_addresses");
        // A suggested list is used as it is, even an empty one. An answer becomes a list of one
        // text and is not split at commas; "brak" or an unset answer gives an empty list.
        if (value.is_none()) {
            const Value given = answer("gml_adresy:" + key);
            value = is_text(given, "brak") || !kal::py::truthy(given)
                        ? Value::list()
                        : Value::list({Value(kal::py::py_str(given))});
        }
        Value texts = Value::list();
        for (const auto& item : value) {
            texts.push_back(Value(kal::py::py_str(item)));
        }
        addresses.set(key, texts);
    }

    // The known namespaces are copied first because the analysis is read-only here, and the
    // answers for new registers are then added to the copy.
    Value namespaces = Value::map();
    for (const auto& [baza, ns] : analiza["iip_namespaces"].as_map()) {
        namespaces.set(baza, ns);
    }
    for (const auto& baza : analiza["new_bases_without_namespace"]) {
        const Value given = answer("gml_przestrzen_nazw:" + kal::py::py_str(baza));
        // An unset answer adds no entry, so the register remains without a namespace in the
        // settings.
        if (kal::py::truthy(given)) {
            namespaces.set(kal::py::py_str(baza), Value(kal::py::py_str(given)));
        }
    }

    std::vector<std::string> bazy;
    if (is_text(answer("gml_bazy", Value("zmienione")), "zmienione")) {
        bazy = bazy_do_eksportu(analiza);
    }
    // "EGIB" is the fallback in two cases: the answer is something other than "zmienione", or no
    // register has changes. The list of registers is therefore never empty.
    if (bazy.empty()) {
        bazy = {"EGIB"};
    }

    const Value* subjects_found = analiza.find("przedmiotowe");
    // Absent subjects become null, which lets `allowed` admit every row; an empty container would
    // admit none.
    const Value subjects = subjects_found == nullptr ? Value() : *subjects_found;
    Value area_rows = Value::list();
    Value land_use_rows = Value::list();
    for (const auto& row : analiza["pole"]) {
        if (!detail::allowed(row, subjects)) {
            continue;
        }
        // The two tests are independent, so one row can enter both lists. Their defaults differ: a
        // missing `pole_rozne` counts as a difference in area, a missing `klasouzytki_rozne` as no
        // difference in land use.
        if (flag(row, "pole_rozne", true)) {
            area_rows.push_back(row);
        }
        if (flag(row, "klasouzytki_rozne", false)) {
            land_use_rows.push_back(row);
        }
    }
    // The selection runs on the filtered rows only, so a short number typed for a parcel outside
    // the subjects, or one without a difference, selects nothing.
    const Value areas =
        detail::subset_keys(area_rows, answer("gml_pole", Value("zadne")), "default_checked");
    const Value land_uses = detail::subset_keys(
        land_use_rows, answer("gml_klasouzytki", Value("zadne")), "default_checked_klasouzytki");

    Value bazy_list = Value::list();
    for (const auto& baza : bazy) {
        bazy_list.push_back(Value(baza));
    }
    // Null subjects and empty subjects both leave an empty set here, so the difference that
    // mattered to the filter above is not passed on.
    Value subject_set = Value::set();
    if (kal::py::truthy(subjects)) {
        for (const auto& subject : subjects) {
            subject_set.add(subject);
        }
    }
    // Looked up after the answers were merged, so a GESUT namespace given just now as an answer is
    // found as well. Without one the setting is an empty text.
    const Value* gesut = namespaces.find("GESUT");
    Value settings = Value::map();
    settings.set("tryb", Value("aktualizacja"));
    settings.set("bazy", bazy_list);
    settings.set("egib_mode", Value("wersjonowany"));
    settings.set("force_egib_parcel_keys", forced);
    settings.set("force_non_survey_egib_parcel_keys", intersection(forced, skipped));
    settings.set("force_contour_affected_egib_parcel_keys", intersection(forced, contour_touched));
    settings.set("force_egib_building_cluster_keys", clusters);
    settings.set("recalculate_area_egib_parcel_keys", areas);
    settings.set("recalculate_klasouzytki_egib_parcel_keys", land_uses);
    settings.set("egib_address_assignments", addresses);
    settings.set("egib_jrg2_assignments", jrg2);
    settings.set("egib_kw_assignments", kw);
    settings.set("source_gml_path", analiza["source_gml"]);
    settings.set("gesut_przestrzen_nazw",
                 gesut == nullptr ? Value("") : Value(kal::py::py_str(*gesut)));
    settings.set("iip_namespaces", namespaces);
    settings.set("archive_modified", Value(true));
    settings.set("coordinate_decimals", Value());
    settings.set("dzialki_przedmiotowe", subject_set);
    return settings;
}

} // namespace kal::operat::ledger_schema_outline
