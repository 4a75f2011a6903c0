// The questions of the differential export step, asked from the export
// analysis.

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_schema_outline/detail/internal.hpp"
#include "operat/ledger_schema_outline/export_step.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"
#include "operat/ledger_schema_outline/new_objects.hpp"

namespace kal::operat::ledger_schema_outline {

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// Each option becomes a (value, label) tuple: the value is what an answer names, the label is what
// the user reads. No options give an empty list, as in the namespace questions.
Value options_value(const Options& options) {
    Value list = Value::list();
    for (const auto& [value, label] : options) {
        list.push_back(Value::tuple({Value(value), Value(label)}));
    }
    return list;
}

// All questions of this step pass through here, so they share the step id and the "gml" argument.
// Leaving out the recommendation passes a none value, and the kind is "choice" unless the caller
// says "subset" or "text". That kind matters later, because sprawdz_odpowiedz_gml picks its check
// by it.
Value make_decision(const std::string& id, const std::string& question, const Options& options,
                    const Value& recommended = Value(), const std::string& kind = "choice") {
    return detail::bound().decision(id, STEP, "gml", question, options_value(options), recommended,
                                    kind);
}

// The absent argument applies only when the field does not exist. A field that is present but
// none, empty or zero reads as false, even when absent is true.
bool flag(const Value& row, std::string_view field, bool absent) {
    const Value* value = row.find(field);
    return value == nullptr ? absent : kal::py::truthy(*value);
}

/// A field as text: "" when absent or not set.
std::string text_of(const Value& row, std::string_view field) {
    const Value* value = row.find(field);
    return value == nullptr ? std::string() : kal::py::text_or_empty(*value);
}

// Lets an option label show a word such as "brak" in place of an empty list of numbers.
std::string joined_or(const std::vector<std::string>& texts, const std::string& none) {
    return texts.empty() ? none : kal::text::join(texts, ", ");
}

// Asks, per parcel, which of several inherited values to take. The same loop serves three lists of
// the analysis, which differ only in field names and wording.
void add_inheritance_decisions(const Value& analiza, Value& decisions) {
    struct Kind {
        // The key of the list in the analysis, which also becomes part of the decision id;
        // changing it changes both.
        const char* list;
        const char* word;
        const char* suggestion;
        const char* options;
        const char* value;
    };
    // One row per kind of inheritance. The last two columns say where a parcel row keeps its
    // candidates and which field of a candidate is the value to assign: "value" for kw, "href" for
    // the other two.
    static const Kind kinds[] = {
        {"jrg2", "JRG2", "suggested_jrg2", "jrg2_options", "href"},
        {"kw", "KW", "suggested_kw", "kw_options", "value"},
        {"adresy", "adresy", "suggested_addresses", "addresses", "href"},
    };
    for (const auto& kind : kinds) {
        for (const auto& row : analiza[kind.list]) {
            // A suggestion that is present settles the matter, even if it is an empty text, since
            // only a none value leads to a question.
            if (!row.get_or(kind.suggestion).is_none()) {
                continue; // settled without a question
            }
            Options options;
            if (const Value* entries = row.find(kind.options);
                entries != nullptr && kal::py::truthy(*entries)) {
                for (const auto& entry : *entries) {
                    const std::string value = text_of(entry, kind.value);
                    // A candidate without a value could not be assigned, so it is not offered. One
                    // without a label is shown by its value.
                    if (value.empty()) {
                        continue;
                    }
                    const std::string label = text_of(entry, "label");
                    options.emplace_back(value, label.empty() ? value : label);
                }
            }
            // Added last and without condition, so even a parcel with no usable candidate gets a
            // question with one option.
            options.emplace_back("brak", "Nie przypisuj");
            std::string name = text_of(row, "label");
            // The name for the question falls back from the label to id_dzialki and then to the
            // key, so it is empty only if all three are.
            if (name.empty()) {
                name = text_of(row, "id_dzialki");
            }
            const std::string key = kal::py::py_str(row.get_or("key", Value("")));
            if (name.empty()) {
                name = key;
            }
            std::vector<std::string> parents;
            if (const Value* found = row.find("parents");
                found != nullptr && kal::py::truthy(*found)) {
                for (const auto& parent : *found) {
                    parents.push_back(kal::py::py_str(parent));
                }
            }
            // Parents that are missing, or that join to an empty text, are shown as "?", which
            // keeps the sentence readable.
            std::string parent_list = kal::text::join(parents, ", ");
            if (parent_list.empty()) {
                parent_list = "?";
            }
            // The key makes the id differ from parcel to parcel: a row with key "7" in the kw list
            // gives "gml_kw:7". Two rows with the same key in one list would share an id.
            decisions.push_back(make_decision(std::string("gml_") + kind.list + ":" + key,
                                              "Dzialka " + name + " (z dzialek " + parent_list +
                                                  "): niejednoznaczne " + kind.word +
                                                  " - co przypisac?",
                                              options));
        }
    }
}

/// The question of which registers with changes to export, when there are two or more.
void add_register_decision(const Value& analiza, Value& decisions) {
    const std::vector<std::string> bazy = bazy_do_eksportu(analiza);
    // With a single changed register there is nothing to choose, so no question is asked.
    if (bazy.size() >= 2) {
        std::vector<std::string> entries;
        for (const auto& baza : bazy) {
            // Indexing by register cannot miss here, because bazy_do_eksportu returned only names
            // it found in this same map.
            entries.push_back(baza + " (" + kal::py::py_str(analiza["bazy_ze_zmianami"][baza]) +
                              " obiektow)");
        }
        decisions.push_back(make_decision(
            "gml_bazy",
            "Zmiany sa w bazach: " + kal::text::join(entries, ", ") +
                ". Ktore wyeksportowac do GML roznicowego?",
            {{"zmienione", "Wszystkie bazy ze zmianami: " + kal::text::join(bazy, ", ")},
             {"tylko_egib", "Tylko EGIB"}},
            Value("zmienione")));
    }
}

/// The changes of contours and boundary points the analysis lists, else the
/// changed all-parcels codes in sorted order.
Value contour_and_point_changes(const Value& analiza) {
    Value changes;
    const Value* listed = analiza.find("zmiany_konturow_punktow");
    // An empty list differs from a missing one. Empty means the analysis looked and found no such
    // change, so it is kept; only an absent or none field falls back to the codes, which say less
    // because they include purely technical modifications.
    if (listed == nullptr || listed->is_none()) {
        std::vector<std::string> codes;
        for (const auto& code : analiza["zmienione_kody"]) {
            if (code.is_str() && is_all_parcels_code(code.as_str())) {
                codes.push_back(code.as_str());
            }
        }
        std::sort(codes.begin(), codes.end());
        changes = Value::list();
        for (const auto& code : codes) {
            changes.push_back(Value(code));
        }
    } else {
        changes = *listed;
    }
    return changes;
}

/// The question of which parcels to include, with the changes its recommendation rests on.
void add_parcel_decision(const Value& analiza, Value& decisions) {
    const Value& dzialki = analiza["dzialki"];
    // Without parcels to choose from, the later questions still follow; only this one is left out.
    if (dzialki.empty()) {
        return;
    }
    const Value changes = contour_and_point_changes(analiza);
    std::vector<std::string> all_numbers;
    std::vector<std::string> required;
    for (const auto& row : dzialki) {
        const std::string number = detail::short_(row);
        all_numbers.push_back(number);
        // Required parcels are also part of all_numbers, so the question names them twice: once in
        // the full list and once as required.
        if (detail::is_required(row)) {
            required.push_back(number);
        }
    }
    std::vector<std::string> subjects;
    for (const auto& row : detail::subject_parcel_items(analiza)) {
        subjects.push_back(detail::short_(row));
    }
    Options options = {{"wszystkie", "Wszystkie dzialki z listy"},
                       {"wymagane", "Tylko realnie zmienione i wymagane nowe wersje"}};
    // The option for the subject parcels exists only when the analysis yields some, which is why
    // the recommendation below must test the same list before naming it.
    if (!subjects.empty()) {
        options.emplace_back("przedmiotowe",
                             "Dzialki przedmiotowe (" + kal::text::join(subjects, ", ") +
                                 ") z punktami granicznymi i wymagane nowe wersje, bez kontekstu "
                                 "sasiadow");
    }
    const bool changed = kal::py::truthy(changes);
    // Without contour or boundary point changes the recommendation is "wymagane", whether or not
    // there are subject parcels. With changes it is "przedmiotowe" if there are subject parcels,
    // else "wszystkie". So one changed contour and no subject parcel gives "wszystkie".
    const std::string recommended =
        changed ? (subjects.empty() ? "wszystkie" : "przedmiotowe") : "wymagane";
    std::string question = "Eksport wersjonowany EGiB: w BG jest " +
                           std::to_string(dzialki.size()) + " dzialek do wyboru (" +
                           kal::text::join(all_numbers, ", ") + "). ";
    if (!required.empty()) {
        question += "Wymagane nowe wersje: " + kal::text::join(required, ", ") + ". ";
    }
    if (!subjects.empty()) {
        question += "Dzialki przedmiotowe: " + kal::text::join(subjects, ", ") + ". ";
    }
    if (changed) {
        question += "Praca zmienia kontury uzytkow/klasyfikacyjne albo punkty graniczne. ";
    }
    question += "Ktore dzialki dolaczyc?";
    Value decision = make_decision("gml_dzialki", question, options, Value(recommended));
    Value basis = Value::list();
    // Stores at most the first 20 changes as the grounds for the recommendation: 35 changes leave
    // 20 entries and 3 leave 3. The limit does not affect the recommendation, which was made from
    // the full list.
    for (std::size_t i = 0; i < changes.size() && i < 20; ++i) {
        basis.push_back(changes.at(i));
    }
    // Set after make_decision, which has no parameter for it, and before the decision is moved
    // into the list.
    decision.set("podstawa_zalecenia", basis);
    decisions.push_back(std::move(decision));
}

/// The question whether to include the buildings without a real change.
void add_unchanged_building_decision(const Value& analiza, Value& decisions) {
    std::vector<std::string> unchanged;
    for (const auto& row : analiza["budynki"]) {
        // The two defaults make a row with neither field count as an unchanged building that can
        // be chosen. A building that is not selectable is left out, since the user could not add
        // it anyway.
        if (flag(row, "selectable", true) && !flag(row, "default_checked", false)) {
            unchanged.push_back(text_of(row, "label"));
        }
    }
    if (!unchanged.empty()) {
        decisions.push_back(
            make_decision("gml_budynki",
                          "Budynki bez realnej zmiany (" + std::to_string(unchanged.size()) + ": " +
                              kal::text::join(unchanged, ", ") + "). Dolaczyc je do pliku?",
                          {{"zmienione", "Nie - tylko budynki z realna zmiana"},
                           {"wszystkie", "Tak - dolacz wszystkie"}},
                          Value("zmienione")));
    }
}

/// The area and land-use rows of the allowed parcels, and the numbers of those left out.
struct AreaRows {
    // The entries are texts for the question and the numbers are what an answer refers to.
    // area_entries and area_numbers are filled together, so they have equal length and order, and
    // area_preselected is a part of area_numbers.
    std::vector<std::string> area_entries;
    std::vector<std::string> area_numbers;
    std::vector<std::string> area_preselected;
    std::vector<std::string> land_use_entries;
    std::vector<std::string> land_use_preselected;
    // A set, so that a parcel met in several rows is named once and the note lists the numbers in
    // text order, where "10" comes before "9".
    std::set<std::string> left_out;
};

/// Sorts the area rows into differing areas, differing land-use classes and parcels left out.
AreaRows area_rows(const Value& analiza) {
    // The subject parcels are optional in the analysis. When the key is missing, a none value is
    // passed on to detail::allowed, which decides what that means for each row.
    const Value* subjects_found = analiza.find("przedmiotowe");
    const Value subjects = subjects_found == nullptr ? Value() : *subjects_found;
    const Value& pole = analiza["pole"];
    AreaRows rows;
    for (const auto& row : pole) {
        const std::string number = detail::short_(row);
        // Parcels that are not allowed go only to left_out and never reach a question, so an
        // answer cannot change their area or land-use classes through these lists.
        if (!detail::allowed(row, subjects)) {
            rows.left_out.insert(number);
            continue;
        }
        // The defaults differ on purpose of the data: a row without either flag counts as an area
        // difference and not as a land-use one. The two tests are independent, so one parcel may
        // appear in both questions.
        if (flag(row, "pole_rozne", true)) {
            rows.area_numbers.push_back(number);
            rows.area_entries.push_back(number + ": " + text_of(row, "status"));
            if (flag(row, "default_checked", false)) {
                rows.area_preselected.push_back(number);
            }
        }
        if (flag(row, "klasouzytki_rozne", false)) {
            // Builds a text such as "12/3: old -> new (roznicowo)". Any method other than
            // "roznicowo", including a missing one, is shown as "z grafiki do pola".
            std::string entry =
                number + ": " + text_of(row, "klasouzytki_rejestr") + " -> " +
                text_of(row, "klasouzytki_propozycja") + " (" +
                (text_of(row, "klasouzytki_metoda") == "roznicowo" ? "roznicowo"
                                                                   : "z grafiki do pola") +
                ")";
            const std::string at_new_area = text_of(row, "klasouzytki_propozycja_nowe_pole");
            // The second proposal is shown only when the row has one, because the classes can come
            // out differently once the area is recalculated as well.
            if (!at_new_area.empty()) {
                entry += ", przy przeliczonym polu: " + at_new_area;
            }
            rows.land_use_entries.push_back(entry);
            // Uses its own preselection field, so a parcel can be preselected for its land use and
            // not for its area.
            if (flag(row, "default_checked_klasouzytki", false)) {
                rows.land_use_preselected.push_back(number);
            }
        }
    }
    return rows;
}

/// The question of which parcels get their area from the geometry.
void add_area_decision(const AreaRows& rows, Value& decisions) {
    if (rows.area_entries.empty()) {
        return;
    }
    // The kind "subset" allows a list of parcel numbers besides the three named options. No
    // recommendation is passed; the "domyslne" option shows the preselected numbers in its label,
    // or "brak" when there are none.
    Value decision = make_decision(
        "gml_pole",
        "Pole ewidencyjne rozni sie od pola z geometrii albo jest puste: " +
            kal::text::join(rows.area_entries, "; ") +
            ". Zaznaczone dzialki dostana pole z geometrii. Ktore przeliczyc? Mozesz tez podac "
            "liste numerow po "
            "przecinku.",
        {{"zadne", "Zadnej - zostaw pola z zasobu"},
         {"domyslne", "Tylko o zmienionej geometrii: " + joined_or(rows.area_preselected, "brak")},
         {"wszystkie", "Wszystkie z listy"}},
        Value(), "subset");
    Value preselected = Value::list();
    for (const auto& number : rows.area_preselected) {
        preselected.push_back(Value(number));
    }
    Value offered = Value::list();
    for (const auto& number : rows.area_numbers) {
        offered.push_back(Value(number));
    }
    // Gives the parcel numbers behind the two options that stand for a list, so they need not be
    // read back from the label. With area rows for 5, 6 and 7 and only 6 preselected, "domyslne"
    // holds 6 and "wszystkie" holds all three. "zadne" has no entry.
    decision.set("dzialki_opcji", Value::map({{"domyslne", preselected}, {"wszystkie", offered}}));
    decisions.push_back(std::move(decision));
}

/// Notes in the analysis the neighbouring parcels that keep the register's area and land-use
/// classes.
void note_left_out_parcels(const AreaRows& rows, Value& analiza) {
    if (rows.left_out.empty()) {
        return;
    }
    Value* notes = analiza.find_mutable("notes");
    // The list of notes is created when the analysis has none, and the pointer is fetched again
    // because the first lookup gave null. Existing notes are kept and this one goes at the end.
    if (notes == nullptr) {
        analiza.set("notes", Value::list());
        notes = analiza.find_mutable("notes");
    }
    notes->push_back(
        Value("Dzialki sasiednie z rozbieznym polem albo klasouzytkami zostaja z danymi z zasobu "
              "(Przykazanie 1): " +
              kal::text::join(std::vector<std::string>(rows.left_out.begin(), rows.left_out.end()),
                              ", ") +
              "."));
}

/// The question of which parcels get their land-use classes updated.
void add_land_use_decision(const AreaRows& rows, Value& decisions) {
    // Independent of the area question: either may be asked without the other, as each looks only
    // at its own entries.
    if (rows.land_use_entries.empty()) {
        return;
    }
    decisions.push_back(
        make_decision("gml_klasouzytki",
                      "Klasouzytki zapisane w dzialce nie zgadzaja sie z konturami: " +
                          kal::text::join(rows.land_use_entries, "; ") +
                          ". Eksport sam ich nie rozlicza. Ktore zaktualizowac w GML? Mozesz tez "
                          "podac liste numerow po "
                          "przecinku.",
                      {{"zadne", "Zadnej - zostaw klasouzytki z projektu"},
                       {"domyslne", "Tylko o zmienionej geometrii: " +
                                        joined_or(rows.land_use_preselected, "brak")},
                       {"wszystkie", "Wszystkie z listy"}},
                      Value(), "subset"));
}

/// The questions of numbers for new contours and buildings that have none.
void add_numbering_decisions(const Value& analiza, Value& decisions) {
    // A missing key and an empty list both mean that no number is needed, so no question is asked.
    if (const Value* rows = analiza.find("kontury_bez_numeru");
        rows != nullptr && kal::py::truthy(*rows)) {
        std::vector<std::string> entries;
        for (const auto& row : *rows) {
            // Shows label and proposed number from the same records that analiza_eksportu built,
            // so the keys "label" and "numer" must match there.
            entries.push_back(kal::py::py_str(row["label"]) + " -> " +
                              kal::py::py_str(row["numer"]));
        }
        decisions.push_back(make_decision("gml_numery_konturow",
                                          "Nowe kontury nie maja numeru (idUzytku/idKonturu); "
                                          "eksport wpisalby zastepcze '0', ktore osrodek "
                                          "odrzuca. Propozycja kolejnych wolnych numerow: " +
                                              kal::text::join(entries, "; ") + ".",
                                          {{"nadaj", "Nadaj zaproponowane numery"},
                                           {"zostaw_0", "Zostaw zastepcze '0' - popraw pozniej"}},
                                          Value("nadaj")));
    }
    // Separate from the contour question, so the user can accept the numbers for one and refuse
    // them for the other.
    if (const Value* rows = analiza.find("budynki_bez_id");
        rows != nullptr && kal::py::truthy(*rows)) {
        std::vector<std::string> entries;
        for (const auto& row : *rows) {
            entries.push_back(kal::py::py_str(row["label"]) + " -> " +
                              kal::py::py_str(row["proposed"]));
        }
        decisions.push_back(make_decision(
            "gml_idbudynku",
            "Budynki bez numeru ID w nowej wersji: " + kal::text::join(entries, "; ") +
                ". Osrodek (PODGiK Chrzanow, par. 35 ust. 1 i 4 standardow) wymaga numeru "
                "nadawanego automatycznie, "
                "jak w eksporcie ZurovIDE; walidator GUGiK zglosi wtedy egib_e1_k18 (to "
                "oczekiwane). Wersja "
                "zamykana zostaje z ID z bazy.",
            {{"nadaj", "Wpisz zaproponowane auto_nr"}, {"bez_zmian", "Zostaw idBudynku jak w BG"}},
            Value("nadaj")));
    }
}

/// The question of a namespace for each register whose new objects have none.
void add_namespace_decisions(const Value& analiza, Value& decisions) {
    // One question per register, because each has its own namespace. The register name after the
    // colon in the id tells sprawdz_odpowiedz_gml which register the answer must be checked for.
    for (const auto& baza : analiza["new_bases_without_namespace"]) {
        const std::string name = kal::py::py_str(baza);
        // A "text" question has no options and no recommendation: the namespace must be typed in,
        // and the example in the question only shows its form.
        decisions.push_back(make_decision(
            "gml_przestrzen_nazw:" + name,
            "Brak przestrzeni nazw IIP dla nowych obiektow bazy " + name +
                ". Podaj potwierdzona przestrzen nazw (np. PL.PZGiK.1234." + name + ").",
            {}, Value(), "text"));
    }
}

} // namespace

// Asks the questions in a fixed order, and a question with nothing to decide is simply missing
// from the list. The analysis is not const because the note on left-out parcels is written into
// it, so a caller that wants that note must read the analysis after this call.
Value decyzje_eksportu(Value& analiza) {
    // The bindings must exist before the first make_decision, which calls the bound decision
    // function. Doing it here loads the module even when no question arises.
    ensure_loaded();
    Value decisions = Value::list();
    add_register_decision(analiza, decisions);
    add_parcel_decision(analiza, decisions);
    add_unchanged_building_decision(analiza, decisions);
    // Areas and land-use classes of the allowed parcels.
    const AreaRows rows = area_rows(analiza);
    // The area rows are sorted once and shared by the next three steps, so both questions and the
    // note agree on which parcels are allowed.
    add_area_decision(rows, decisions);
    note_left_out_parcels(rows, analiza);
    add_land_use_decision(rows, decisions);
    add_inheritance_decisions(analiza, decisions);
    add_numbering_decisions(analiza, decisions);
    add_namespace_decisions(analiza, decisions);
    return decisions;
}

} // namespace kal::operat::ledger_schema_outline
