// The field tables of the host's JSON inputs of the documents.

#include "tools/input_fields.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/core/errors.hpp"

namespace kal::tools {

using fields::Field;
using fields::FieldKind;
using fields::FieldTable;

namespace {

/// More points than any list holds: the bound of an index before the lists
/// of the file are known.
constexpr std::int64_t MANY = 1'000'000'000;

// The row as the land-use dialog's answer gives it: the area may stand under "powierzchnia" or
// "area", both held to the hectare rule. LAND_USE_ROW below differs in its area key,
// "powierzchnia_ha", so the two tables are not interchangeable.
const FieldTable ANSWER_LAND_USE_ROW{"klasoużytek",
                                     {{"ofu", FieldKind::text},
                                      {"ozu", FieldKind::text},
                                      {"ozk", FieldKind::text},
                                      {"powierzchnia", FieldKind::number, &fields::HECTARES},
                                      {"area", FieldKind::number, &fields::HECTARES}}};

const FieldTable LAND_USE_ANSWER{
    "odpowiedź okna klasoużytków",
    {{"akceptuj", FieldKind::truth},
     {.key = "klasouzytki_nowe", .kind = FieldKind::records, .items = &ANSWER_LAND_USE_ROW}}};

const FieldTable AREA_ANSWER{
    "odpowiedź na pytanie o pole",
    {{.key = "przycisk", .kind = FieldKind::choice, .choices = {"geometria", "rejestr", "zamknij"}},
     {"wszystkie", FieldKind::truth}}};

// Only "typ" is required here, because which index an event needs depends on its kind. The bound
// MANY is a first, loose one: a table sees one event and not the length of the lists beside it, so
// check_indexes() does the exact test afterwards.
const FieldTable MAPPING_EVENT{
    "wydarzenie",
    {{.key = "typ",
      .kind = FieldKind::choice,
      .choices = {"match", "modified", "deleted", "new", "new_podzialowy"},
      .required = true},
     {"idx_baz", FieldKind::integer, nullptr, 0, MANY},
     {"idx_now", FieldKind::integer, nullptr, 0, MANY},
     {"zmienione_atrybuty", FieldKind::texts}}};

} // namespace

namespace {

const FieldTable LAND_USE_ROW{"klasoużytek",
                              {{"ofu", FieldKind::text},
                               {"ozu", FieldKind::text},
                               {"ozk", FieldKind::text},
                               {"powierzchnia_ha", FieldKind::number, &fields::HECTARES}}};

} // namespace

// This and the next table share the row's name and fields and differ in shape alone, so a field
// added to LAND_USE_ROW reaches both inputs.
const FieldTable LAND_USE_ROWS{LAND_USE_ROW.name, LAND_USE_ROW.fields, FieldTable::Shape::list};

const FieldTable LAND_USE_CHILDREN{LAND_USE_ROW.name, LAND_USE_ROW.fields,
                                   FieldTable::Shape::keyed_lists};

const FieldTable WZDE_DZIALKI_ANSWERS{
    "plik odpowiedzi",
    {{.key = "powierzchnia", .kind = FieldKind::records, .items = &AREA_ANSWER},
     {.key = "klasouzytki", .kind = FieldKind::records, .items = &LAND_USE_ANSWER}}};

// Of all these lists the two event lists alone name a table for their items. In "zrodlo_danych"
// the nullptr and the two zeros merely fill the places of the rule, the minimum and the maximum,
// so that the choices land in theirs.
const FieldTable POINT_MAPPING{
    "mapowanie punktów",
    {{.key = "wersja_mapowania",
      .kind = FieldKind::integer,
      .min = 1,
      .max = 1000,
      .required = true},
     {"lista_id_dzialek", FieldKind::list},
     {"zrodlo_danych", FieldKind::choice, nullptr, 0, 0, {"gml", "txt"}},
     {"tryb_podzialu", FieldKind::truth},
     {"tylko_gml_przed_podzialem", FieldKind::truth},
     {.key = "wydarzenia", .kind = FieldKind::records, .items = &MAPPING_EVENT},
     {.key = "wydarzenia_wzde_punktow", .kind = FieldKind::records, .items = &MAPPING_EVENT},
     {"unique_base_points", FieldKind::list},
     {"all_new_points", FieldKind::list},
     {"wzde_new_points", FieldKind::list},
     {"new_point_parcel_nrs", FieldKind::object},
     {"new_parcel_boundary_order", FieldKind::object},
     {"wzde_point_parcel_nrs", FieldKind::object},
     {"wzde_parcel_boundary_order", FieldKind::object},
     {"source_signature", FieldKind::text},
     {"data_mapowania", FieldKind::text},
     {"tryb_automatyczny", FieldKind::truth}}};

// Both positions are required, while either height may be absent or null.
const FieldTable POINT{
    .name = "punkt",
    .fields =
        {{.key = "x", .kind = FieldKind::number, .rule = &fields::COORDINATE, .required = true},
         {.key = "y", .kind = FieldKind::number, .rule = &fields::COORDINATE, .required = true},
         {.key = "h",
          .kind = FieldKind::number,
          .rule = &fields::METRES,
          .null = fields::Null::taken},
         {.key = "z",
          .kind = FieldKind::number,
          .rule = &fields::METRES,
          .null = fields::Null::taken},
         {"id", FieldKind::text_or_number},
         {"numer", FieldKind::text_or_number}},
    .open = true,
    .one_of = {"id", "numer"}};

// Copies POINT's members, so it has to stay below POINT: objects of one source file are
// initialised in the order of their definitions. Members are carried over one by one; a further
// one set on POINT has to be added here too, or lists of points would be checked by other rules
// than single ones.
const FieldTable POINTS{.name = POINT.name,
                        .fields = POINT.fields,
                        .shape = FieldTable::Shape::list,
                        .open = true,
                        .one_of = POINT.one_of};

const FieldTable EGIB_CATEGORIES{
    "kategorie punktów",
    {{.key = "punkty_a", .kind = FieldKind::records, .required = true, .items = &POINT},
     {.key = "punkty_b", .kind = FieldKind::records, .required = true, .items = &POINT},
     {.key = "punkty_c", .kind = FieldKind::records, .required = true, .items = &POINT}}};

namespace {

/// The number of points of the list `key` of the mapping (none when absent).
std::size_t points_of(const Value& mapping, const char* key) {
    // An absent key and a value that is no list both count as 0 points, which makes
    // check_indexes() refuse every index into that list.
    const Value* listed = mapping.find(key);
    return listed != nullptr && listed->is_list() ? listed->size() : 0;
}

/// Every event of `events` whose index lies past the list it points into.
void check_indexes(const Value& mapping, const std::string& where, const char* events,
                   const char* news) {
    // A mapping without this list of events passes: there is nothing to compare.
    const Value* listed = mapping.find(events);
    if (listed == nullptr || !listed->is_list()) {
        return;
    }
    // Both lists of events share the base points; the list of new points differs and comes in as
    // `news`.
    const std::size_t bases = points_of(mapping, "unique_base_points");
    const std::size_t fresh = points_of(mapping, news);
    std::size_t position = 0;
    for (const Value& event : listed->elements()) {
        const std::string place = where + ", lista \u201e" + events + "\u201d, wydarzenie [" +
                                  std::to_string(position) + "]";
        // Relies on POINT_MAPPING having been checked first: there "typ" is required and limited
        // to the known kinds.
        const std::string typ = event["typ"].as_str();
        // "match" and "modified" join a base point to a new one and need both indexes; "deleted"
        // needs the base index alone, "new" and "new_podzialowy" the new one alone.
        const bool pair = typ == "match" || typ == "modified";
        const auto index = [&](const char* key, std::size_t count, bool needed,
                               const char* list_name) {
            const Value* value = event.find(key);
            if (value == nullptr) {
                if (needed) {
                    throw ValueError(place + ": brak pola \u201e" + std::string(key) +
                                     "\u201d (wydarzenie rodzaju " + typ + ")");
                }
                return;
            }
            // The cast comes before the subtraction, so an empty list gives -1 and not a huge
            // unsigned number. With 3 points the highest index is 2, and an index of 3 is refused.
            const std::int64_t count_max = static_cast<std::int64_t>(count) - 1;
            // An empty list has no valid index, so the count of 0 refuses the value whatever
            // integer_problem() says.
            if (const auto problem = fields::integer_problem(*value, key, 0, count_max);
                problem || count == 0) {
                throw ValueError(
                    place + ": " +
                    fields::field_refusal(key,
                                          "numerem punktu listy \u201e" + std::string(list_name) +
                                              "\u201d (od 0 do " + std::to_string(count_max) + ")",
                                          *value));
            }
        };
        // An index the event's kind does not need may be missing, but when present it is held to
        // the same range as a needed one.
        index("idx_baz", bases, pair || typ == "deleted", "unique_base_points");
        index("idx_now", fresh, pair || typ == "new" || typ == "new_podzialowy", news);
        // Counts from 0, so the first event appears in a message as [0].
        ++position;
    }
}

} // namespace

// The order matters: the table check settles the types and kinds that check_indexes() reads
// without testing them again. The first problem found throws, so one call reports one problem.
void check_point_mapping(const Value& mapping, const std::string& where) {
    POINT_MAPPING.check(mapping, where);
    check_indexes(mapping, where, "wydarzenia", "all_new_points");
    check_indexes(mapping, where, "wydarzenia_wzde_punktow", "wzde_new_points");
}

} // namespace kal::tools
