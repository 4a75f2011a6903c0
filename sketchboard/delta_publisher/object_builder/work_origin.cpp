// Where the changed geometry of a topographic object now comes from: the
// work's documentation number and survey date, settled once per export and
// written into the new versions of register objects whose geometry changed.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "common/value/datetime.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Works in two steps. First one number and one date are settled, from the caller's values or else
// from a single value shared by the new BDOT500 and GESUT objects. Then the modified BDOT500
// entities whose change report names geometry are matched by local id with their new versions, and
// zrodlo, numer_operatu and informacja_dodatkowa are rewritten where the drawing still holds the
// register's value. The steps are joined by a map, so its key names must match on both sides.
// Changes and unsettled values are recorded in the caller's stats.
std::string text_or_empty(const Value& value) {
    return value.is_none() ? std::string() : kal::py::py_str(value);
}

// A field that does not exist throws, while a field that exists without a value gives an empty
// text.
std::string required_field_text(const GMLObject& obj, std::string_view name) {
    const auto value = obj.get_field(name);
    if (!value) {
        throw kal::AttributeError("'" + obj.object_type + "' object has no attribute '" +
                                  std::string(name) + "'");
    }
    return text_or_empty(*value);
}

// Writes the text to the field and, when the object has an attributes map, to the same key there,
// so that the two do not drift apart.
void set_field_and_attribute(GMLObject& obj, const std::string& name, const std::string& text) {
    obj.set_field(name, Value(text));
    if (obj.attributes.is_map()) {
        Value attrs = obj.attributes;
        attrs.set(name, Value(text));
        obj.attributes = std::move(attrs);
    }
}

std::string or_dash(const std::string& text) { return text.empty() ? std::string("-") : text; }

/// The first `count` characters of the text.
std::string first_characters(std::string_view text, std::size_t count) {
    // `pos` counts bytes but moves by whole UTF-8 characters, so the cut never splits one. A
    // shorter text is returned whole.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count && pos < text.size(); ++i) {
        kal::utf8::next(text, pos);
    }
    return std::string(text.substr(0, pos));
}

} // namespace

// Gives the date as YYYY-MM-DD, or an empty text for anything it cannot read. Callers take the
// empty text as "no date".
std::string iso_survey_date(const Value& value) {
    if (value.is_none() || (value.is_str() && value.as_str().empty())) {
        return "";
    }
    if (value.is_date()) {
        return value.as_date().isoformat().substr(0, 10);
    }
    if (value.is_datetime()) {
        return value.as_datetime().isoformat().substr(0, 10);
    }
    const std::string text = strip(kal::py::py_str(value));
    static const kal::re::Regex dotted(R"(([0-9]{2})\.([0-9]{2})\.([0-9]{4}))");
    static const kal::re::Regex iso(R"([0-9]{4}-[0-9]{2}-[0-9]{2})");
    // The whole trimmed text must fit, so "06.05.2024 r." and "6.5.2024" are refused. "06.05.2024"
    // is put together from groups 3, 2 and 1 as "2024-05-06".
    if (const auto m = dotted.fullmatch(text)) {
        return *m->group(3) + "-" + *m->group(2) + "-" + *m->group(1);
    }
    // Only the start has to fit here, so "2024-05-06T10:00" passes and its first ten characters
    // are the date.
    if (iso.match(text)) {
        return text.substr(0, 10);
    }
    return "";
}

// A value from the caller wins. Otherwise a value is taken only if the new objects hold exactly
// one distinct value, since choosing among several would be a guess.
Value work_origin(const EntityList& entities, const std::string& numer_operatu,
                  const Value& data_pomiaru) {
    std::set<std::string> numbers;
    std::set<std::string> dates;
    for (const auto& ent : entities) {
        if (!ent || ent->is_decoration || normalize_entity_status(ent->gml_status) != "new") {
            continue;
        }
        const std::string baza = code_baza(ent->gml_code);
        if (baza != "BDOT500" && baza != "GESUT") {
            continue;
        }
        const Value& attrs = map_or_empty(ent->gml_attributes);
        if (std::string number = strip(text_or_empty(attrs.get_or("numer_operatu")));
            !number.empty()) {
            numbers.insert(std::move(number));
        }
        // The date is converted before it enters the set, so two spellings of one day count as one
        // date.
        if (const auto m =
                DATA_POMIARU_RE().search(text_or_empty(attrs.get_or("informacja_dodatkowa")))) {
            dates.insert(iso_survey_date(Value(*m->group(1))));
        }
    }
    std::string number = strip(numer_operatu);
    if (number.empty() && numbers.size() == 1) {
        number = *numbers.begin();
    }
    // A date that cannot be read, such as "maj 2024", counts as not given and lets the objects
    // decide.
    std::string date = iso_survey_date(data_pomiaru);
    if (date.empty() && dates.size() == 1) {
        date = *dates.begin();
    }
    Value origin = Value::map();
    origin.set("numer_operatu", Value(number));
    origin.set("data_pomiaru", Value(date));
    // The numbers are handed on even when one was settled. They come from a set, so they are
    // sorted and distinct.
    origin.set("numery_nowych_obiektow", text_values({numbers.begin(), numbers.end()}));
    return origin;
}

// Entities without a local id are left out, because the id is the key by which their new version
// is found later.
std::map<std::string, EntityPtr> geometry_changed_bdot_ids(const EntityList& entities) {
    std::map<std::string, EntityPtr> changed;
    for (const auto& ent : entities) {
        if (!ent || ent->is_decoration || ent->gml_local_id.empty() ||
            normalize_entity_status(ent->gml_status) != "modified" ||
            code_baza(ent->gml_code) != "BDOT500") {
            continue;
        }
        const auto report = modified_entity_change_report(*ent);
        for (const auto& line : report.changes) {
            // A test for the start of the line: the word "geometria" further along does not count.
            if (line.rfind("geometria", 0) == 0) {
                changed[ent->gml_local_id] = ent;
                break;
            }
        }
    }
    return changed;
}

void apply_work_origin_to_changed_geometry(const std::vector<GMLObjectPtr>& objects,
                                           const EntityList& entities, const Value& origin,
                                           Value& stats) {
    const auto changed = geometry_changed_bdot_ids(entities);
    if (changed.empty()) {
        return;
    }
    const Value& record = map_or_empty(origin);
    const std::string number = text_or_empty(record.get_or("numer_operatu"));
    const std::string date = text_or_empty(record.get_or("data_pomiaru"));
    std::vector<std::string> lines;
    for (const auto& obj : objects) {
        if (!obj || obj->change_type != "modified") {
            continue;
        }
        // The builder may have written the id with hyphens, so the id is tried as it stands first
        // and then in its register form.
        auto found = changed.find(obj->lokalny_id);
        if (found == changed.end()) {
            found = changed.find(register_local_id(obj->lokalny_id));
        }
        if (found == changed.end()) {
            continue;
        }
        const Entity& ent = *found->second;
        const Value& current = map_or_empty(ent.gml_attributes);
        // Without original attributes the current ones stand in for them. Every value then
        // compares equal to itself and counts as untouched.
        const Value& source =
            ent.gml_original_attributes.is_map() && !ent.gml_original_attributes.empty()
                ? ent.gml_original_attributes
                : current;
        // Compares trimmed texts, so added blanks are not an edit, and a missing key equals an
        // empty value.
        const auto untouched = [&](const char* key) {
            return strip(text_or_empty(current.get_or(key))) ==
                   strip(text_or_empty(source.get_or(key)));
        };
        // The earlier values are read before anything is written, both for the report line and to
        // see whether something changed.
        const std::string zrodlo_before = required_field_text(*obj, "zrodlo");
        const std::string numer_before = required_field_text(*obj, "numer_operatu");
        const std::string info_before = required_field_text(*obj, "informacja_dodatkowa");
        if (untouched("zrodlo")) {
            set_field_and_attribute(*obj, "zrodlo", "O");
        }
        // Without a settled number the register's number stays in the new version, as the warning
        // below says.
        if (!number.empty() && untouched("numer_operatu")) {
            set_field_and_attribute(*obj, "numer_operatu", number);
        }
        if (untouched("informacja_dodatkowa")) {
            // The old date goes even when no new one is known, because it belongs to the earlier
            // geometry. Trimming then removes separators left at the ends: "A; Data pomiaru:
            // 12.01.2019" becomes "A".
            std::string text = kal::text::py_strip(DATA_POMIARU_RE().sub(info_before, ""), " ;,");
            if (!date.empty()) {
                text = text.empty() ? "Data pomiaru: " + date : text + "; Data pomiaru: " + date;
            }
            set_field_and_attribute(*obj, "informacja_dodatkowa", text);
        }
        const std::string zrodlo_after = required_field_text(*obj, "zrodlo");
        const std::string numer_after = required_field_text(*obj, "numer_operatu");
        const std::string info_after = required_field_text(*obj, "informacja_dodatkowa");
        if (zrodlo_after == zrodlo_before && numer_after == numer_before &&
            info_after == info_before) {
            continue;
        }
        lines.push_back(ent.gml_code + " " + first_characters(ent.gml_local_id, 8) + ": zrodlo " +
                        or_dash(zrodlo_before) + " -> " + or_dash(zrodlo_after) +
                        ", numer operatu " + or_dash(numer_before) + " -> " + or_dash(numer_after) +
                        ", informacja dodatkowa '" + info_before + "' -> '" + info_after + "'");
    }
    // Warnings are tied to actual changes: if no version changed, stats stays as it was, even with
    // number or date unsettled.
    if (lines.empty()) {
        return;
    }
    Value& origins = stats.setdefault("pochodzenie_zmienionej_geometrii", Value::list());
    for (const auto& line : lines) {
        origins.push_back(Value(line));
    }
    Value& report = stats.setdefault("raport_zmian", Value::list());
    for (const auto& line : lines) {
        report.push_back(Value("pochodzenie nowej wersji (zmieniona geometria): " + line));
    }
    const auto warn = [&stats](std::string text) {
        // The warnings list is the caller's to provide and is not created here, unlike the two
        // lists above.
        if (!stats.contains("ostrzezenia")) {
            throw kal::KeyError("'ostrzezenia'");
        }
        stats.setdefault("ostrzezenia").push_back(Value(std::move(text)));
    };
    // Stands outside the object loop, so a call gives this warning once however many versions
    // changed.
    if (number.empty()) {
        const Value found_numbers = record.get_or("numery_nowych_obiektow");
        std::vector<std::string> texts;
        if (found_numbers.is_sequence()) {
            for (const auto& item : found_numbers.elements()) {
                texts.push_back(text_or_empty(item));
            }
        }
        const std::string middle =
            texts.empty()
                ? std::string("(brak nowych obiektow z numerem); ")
                : "(rozne numery nowych obiektow: " + kal::text::join(texts, ", ") + "); ";
        warn(("BDOT500: zmieniona geometria obiektow z zasobu - nie ustalono numeru operatu "
              "pracy " +
              middle + "numer operatu nowej wersji zostal z zasobu. Wpisz numer operatu pracy."));
    }
    if (date.empty()) {
        warn(("BDOT500: zmieniona geometria obiektow z zasobu - brak daty pomiaru pracy; stara "
              "'Data pomiaru' usunieta z informacji dodatkowej nowej wersji. Uzupelnij date "
              "pomiaru pracy."));
    }
}

} // namespace kal::sketchboard::delta_publisher::detail
