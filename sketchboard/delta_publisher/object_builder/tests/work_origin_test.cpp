// The work origin of changed topographic geometry: the survey date in each
// form it is read, the number and date settled from the export or from the
// new objects, and the new versions of register objects whose geometry moved.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/datetime.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Checks how the number and date of a survey work reach register objects whose shape was redrawn.
// The helpers build drawing entities whose current and original data start out equal, so a test
// makes a change by altering one side. Some tests call the date reader and work_origin directly
// with tables of cases. The others turn entities into new versions with version_of, pass both to
// apply_work_origin_to_changed_geometry, and then read the object's fields and the lists written
// into the stats map.
class work_origin : public ModuleTest {};

// Points and attributes are stored twice, as current and as original, with equal content. An
// entity made here therefore counts as changed only after a test alters its current side, whatever
// status it is given.
EntityPtr entity(const std::string& code, const std::string& local, const std::string& status,
                 Value attrs) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "LWPOLYLINE";
    ent->gml_code = code;
    ent->gml_status = status;
    ent->gml_local_id = local;
    ent->gml_version_id = "2024-01-01T10:00:00";
    ent->gml_przestrzen_nazw = "NS";
    ent->points = {{0, 0}, {5, 0}};
    ent->gml_original_points = ent->points;
    ent->gml_attributes = attrs;
    ent->gml_original_attributes = attrs;
    return ent;
}

// A new object has no local id yet. Its number and information text are the two attributes from
// which work_origin collects.
EntityPtr fresh(const std::string& code, const char* number, const char* info = "") {
    return entity(
        code, "", "new",
        Value::map({{"numer_operatu", Value(number)}, {"informacja_dodatkowa", Value(info)}}));
}

/// A fence from the register whose second vertex moved 0.5 m.
EntityPtr moved_fence(const std::string& local, const Value& attrs) {
    auto ent = entity("OTOG", local, "modified", attrs);
    // Only the current points are replaced. The originals still end in {5, 0}, and that difference
    // is what puts the fence among the geometry changes.
    ent->points = {{0, 0}, {5, 0.5}};
    return ent;
}

/// The new version of the fence as the builder leaves it.
dpd::GMLObjectPtr version_of(const EntityPtr& ent) {
    // The label list is empty and the timestamp fixed, so the version depends on the entity alone.
    EntityList no_labels;
    return dpd::entity_to_gml_object(ent, no_labels, "NS", "2025-03-01T12:00:00");
}

// The warnings list has to exist beforehand: adding a warning to a map without "ostrzezenia"
// throws KeyError.
Value stats_map() { return Value::map({{"ostrzezenia", Value::list()}}); }

std::vector<std::string> texts(const Value& list) {
    std::vector<std::string> out;
    for (const auto& item : list.elements()) {
        out.push_back(item.as_str());
    }
    return out;
}

// Only the common start of the warning. The text after it depends on whether the new objects
// carried several numbers or none, so the tests append it.
const std::string kNoNumber =
    "BDOT500: zmieniona geometria obiektow z zasobu - nie ustalono numeru operatu pracy ";
const std::string kNoDate =
    "BDOT500: zmieniona geometria obiektow z zasobu - brak daty pomiaru pracy; stara 'Data "
    "pomiaru' usunieta z informacji dodatkowej nowej wersji. Uzupelnij date pomiaru pracy.";

} // namespace

TEST_F(work_origin, the_survey_date_in_each_form_it_is_read) {
    struct Case {
        const char* note;
        Value value;
        const char* iso;
    };
    // The accepted forms come first, then texts that must give an empty result. For "31.02.2024"
    // the digit groups are only put in another order, giving "2024-02-31", because the reader
    // checks the pattern and not the calendar.
    const Case cases[] = {
        {"a date", Value(kal::Date(2024, 5, 6)), "2024-05-06"},
        {"a date-time gives its date", Value(kal::DateTime{2024, 5, 6, 10, 30, 0}), "2024-05-06"},
        {"day.month.year with blanks", Value(" 06.05.2024 "), "2024-05-06"},
        {"an ISO text", Value("2024-05-06"), "2024-05-06"},
        {"an ISO date-time text", Value("2024-05-06T10:00"), "2024-05-06"},
        {"no calendar test", Value("31.02.2024"), "2024-02-31"},
        {"one-digit day and month", Value("6.5.2024"), ""},
        {"a two-digit year", Value("06.05.24"), ""},
        {"dots inside a longer text", Value("06.05.2024 r."), ""},
        {"an ISO date after a prefix", Value("d 2024-05-06"), ""},
        {"a month name", Value("maj 2024"), ""},
        {"the empty text", Value(""), ""},
        {"no value", Value(), ""},
    };
    // The trace prints the row's note with a failure, which is otherwise hard to place inside a
    // loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(dpd::iso_survey_date(c.value), c.iso);
    }
}

TEST_F(work_origin,
       the_number_and_date_come_from_the_export_else_from_one_value_on_the_new_objects) {
    struct Case {
        const char* note;
        EntityList entities;
        std::string number;
        Value date;
        const char* want_number;
        const char* want_date;
        std::vector<std::string> found;
    };
    // Each row gives the entities, the export's own number and date, and the expected outcome. In
    // the first row "12/2024" and " 12/2024 " become one number after trimming, and 06.05.2024 and
    // 2024-05-06 become one date, so both are settled. In the second row two different values of
    // each kind leave both empty.
    const std::vector<Case> cases = {
        {"one number after trimming, one date in both forms",
         {fresh("OTOG", "12/2024", "A; Data pomiaru: 06.05.2024"),
          fresh("SUWO", " 12/2024 ", "Data pomiaru: 2024-05-06")},
         "",
         Value(""),
         "12/2024",
         "2024-05-06",
         {"12/2024"}},
        {"two numbers and two dates settle nothing",
         {fresh("OTOG", "13/2024", "Data pomiaru: 2024-05-06"),
          fresh("OTOG", "12/2024", "Data pomiaru: 2024-05-07")},
         "",
         Value(),
         "",
         "",
         {"12/2024", "13/2024"}},
        {"the export's values win",
         {fresh("OTOG", "13/2024", "Data pomiaru: 2024-05-06"), fresh("OTOG", "12/2024")},
         " 99/2025 ",
         Value("01.02.2025"),
         "99/2025",
         "2025-02-01",
         {"12/2024", "13/2024"}},
        {"an export date no form accepts falls back to the objects",
         {fresh("OTOG", "", "data POMIARU:2024-05-06")},
         "",
         Value("maj 2024"),
         "",
         "2024-05-06",
         {}},
        {"EGiB, decorations and modified objects do not count",
         {fresh("EGDE", "1/2024", "Data pomiaru: 2024-01-01"),
          entity("OTOG", "M", "modified", Value::map({{"numer_operatu", Value("2/2024")}})),
          [] {
              // A decoration has an otherwise valid number, so only the flag can keep "3/2024" out
              // of the found numbers.
              auto ent = fresh("OTOG", "3/2024");
              ent->is_decoration = true;
              return ent;
          }()},
         "",
         Value(""),
         "",
         "",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const Value origin = dpd::work_origin(c.entities, c.number, c.date);
        // The keys are compared in order, so all three must be present, in the order in which
        // work_origin sets them, even when their values are empty.
        EXPECT_EQ(origin.keys(), (std::vector<std::string>{"numer_operatu", "data_pomiaru",
                                                           "numery_nowych_obiektow"}));
        EXPECT_EQ(origin["numer_operatu"].as_str(), c.want_number);
        EXPECT_EQ(origin["data_pomiaru"].as_str(), c.want_date);
        // The found numbers come back sorted and without duplicates. Rows that list 13/2024 before
        // 12/2024 still expect 12/2024 first, and the list is filled even when the export's number
        // wins.
        EXPECT_EQ(texts(origin["numery_nowych_obiektow"]), c.found);
    }
}

TEST_F(work_origin, a_new_version_with_moved_geometry_takes_the_work_number_and_date) {
    struct Case {
        const char* note;
        const char* info;
        const char* date;
        const char* info_after;
    };
    // The old date is cut out wherever it stands and the new one is added at the end. For "A; data
    // POMIARU:2019-01-12; B" the cut leaves "A;; B", because separators are trimmed only at the
    // ends of the text. Without a work date the old one is still removed, and "A, " is trimmed to
    // "A".
    const Case cases[] = {
        {"a previous date in dotted form", "A; Data pomiaru: 12.01.2019", "2024-05-06",
         "A; Data pomiaru: 2024-05-06"},
        {"no previous date", "", "2024-05-06", "Data pomiaru: 2024-05-06"},
        {"a previous date inside the text", "A; data POMIARU:2019-01-12; B", "2024-05-06",
         "A;; B; Data pomiaru: 2024-05-06"},
        {"a previous date and no work date", "Data pomiaru: 2019-01-12", "", ""},
        {"no previous date and no work date", "A, ", "", "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // The id has twelve characters so that the report line can show its shortening to the
        // first eight, "01234567".
        const auto fence =
            moved_fence("0123456789ab", Value::map({{"zrodlo", Value("D")},
                                                    {"numer_operatu", Value("7/2019")},
                                                    {"informacja_dodatkowa", Value(c.info)}}));
        const auto obj = version_of(fence);
        ASSERT_TRUE(obj);
        // Versions with another change type are skipped, so the checks below would mean nothing
        // without this one.
        ASSERT_EQ(obj->change_type, "modified");
        Value origin = Value::map({{"numer_operatu", Value("12/2024")},
                                   {"data_pomiaru", Value(c.date)},
                                   {"numery_nowych_obiektow", Value::list()}});
        Value stats = stats_map();
        dpd::apply_work_origin_to_changed_geometry({obj}, {fence}, origin, stats);
        EXPECT_EQ(*obj->get_field("zrodlo"), Value("O"));
        EXPECT_EQ(*obj->get_field("numer_operatu"), Value("12/2024"));
        EXPECT_EQ(*obj->get_field("informacja_dodatkowa"), Value(c.info_after));
        // The value is held both as a field and in the attributes map, and the two must agree
        // after the change.
        EXPECT_EQ(obj->attributes.get_or("informacja_dodatkowa"), Value(c.info_after));
        EXPECT_EQ(obj->attributes.get_or("zrodlo"), Value("O"));
        // The same line is expected twice: plain in the list of origins, and behind a fixed prefix
        // in the change report.
        const std::string line =
            std::string("OTOG 01234567: zrodlo D -> O, numer operatu 7/2019 -> 12/2024, ") +
            "informacja dodatkowa '" + c.info + "' -> '" + c.info_after + "'";
        EXPECT_EQ(texts(stats["pochodzenie_zmienionej_geometrii"]),
                  (std::vector<std::string>{line}));
        EXPECT_EQ(
            texts(stats["raport_zmian"]),
            (std::vector<std::string>{"pochodzenie nowej wersji (zmieniona geometria): " + line}));
        // The number is settled in every row, so the only possible warning is the one about a
        // missing date.
        EXPECT_EQ(texts(stats["ostrzezenia"]), std::string(c.date).empty()
                                                   ? std::vector<std::string>{kNoDate}
                                                   : std::vector<std::string>{});
    }
}

TEST_F(work_origin, edited_values_stay_and_unsettled_values_are_warned_once) {
    // The user edited the number of the first fence; the second one is plain.
    auto edited = moved_fence("E1", Value::map({{"numer_operatu", Value("7/2019")}}));
    // The new number goes into the current attributes only. The originals keep "7/2019", and a
    // difference between the two marks a value as edited by the user.
    Value current = edited->gml_attributes;
    current.set("numer_operatu", Value(" 8/2019 "));
    edited->gml_attributes = current;
    auto plain = moved_fence(
        "P1", Value::map({{"informacja_dodatkowa", Value("Data pomiaru: 2019-01-12")}}));
    const auto first = version_of(edited);
    const auto second = version_of(plain);
    // The number is noted before the call, so the later comparison does not depend on how the
    // builder writes the blanks in " 8/2019 ".
    const std::string edited_number = first->get_field("numer_operatu")->as_str();
    Value stats = stats_map();
    // Both values are unsettled, and the two numbers found on new objects are passed along only to
    // be named in the warning.
    const Value origin =
        Value::map({{"numer_operatu", Value("")},
                    {"data_pomiaru", Value("")},
                    {"numery_nowych_obiektow", Value::list({Value("12/2024"), Value("13/2024")})}});
    dpd::apply_work_origin_to_changed_geometry({first, second}, {edited, plain}, origin, stats);
    EXPECT_EQ(first->get_field("numer_operatu")->as_str(), edited_number);
    EXPECT_EQ(*first->get_field("zrodlo"), Value("O"));
    // The text held nothing but the old date, so removing it without a replacement leaves an empty
    // text.
    EXPECT_EQ(*second->get_field("informacja_dodatkowa"), Value(""));
    EXPECT_EQ(stats["pochodzenie_zmienionej_geometrii"].size(), 2U);
    // Two versions changed, yet each warning appears once, with the number's before the date's.
    EXPECT_EQ(texts(stats["ostrzezenia"]),
              (std::vector<std::string>{
                  kNoNumber + "(rozne numery nowych obiektow: 12/2024, 13/2024); numer operatu "
                              "nowej wersji zostal z zasobu. Wpisz numer operatu pracy.",
                  kNoDate}));

    Value none_found = stats_map();
    const auto third = version_of(plain);
    // An origin without keys reads as empty number, empty date and no numbers found, which selects
    // the other wording of the warning.
    dpd::apply_work_origin_to_changed_geometry({third}, {plain}, Value::map(), none_found);
    EXPECT_EQ(texts(none_found["ostrzezenia"])[0],
              kNoNumber + "(brak nowych obiektow z numerem); numer operatu nowej wersji zostal z "
                          "zasobu. Wpisz numer "
                          "operatu pracy.");
}

TEST_F(work_origin, only_modified_bdot500_objects_whose_geometry_changed_take_the_origin) {
    const Value attrs = Value::map({{"zrodlo", Value("O")}});
    auto moved = moved_fence("G1", attrs);
    // The points stay equal to the originals, so this object is modified by its attributes alone
    // and must not be picked.
    auto attributes_only = entity("OTOG", "A1", "modified", attrs);
    Value changed = attrs;
    changed.set("numer_operatu", Value("5/2020"));
    attributes_only->gml_attributes = changed;
    // This one did move, by the same 0.5, but its code does not belong to BDOT500.
    auto utility = entity("SUWO", "W1", "modified", attrs);
    utility->points = {{0, 0}, {5, 0.5}};
    const auto ids = dpd::geometry_changed_bdot_ids({moved, attributes_only, utility});
    ASSERT_EQ(ids.size(), 1U);
    EXPECT_EQ(ids.begin()->first, "G1");

    // A version that already holds everything gives no line and no warning.
    const auto obj = version_of(moved);
    // With zrodlo already "O" from the attributes, these two values make the version equal to what
    // the call would write. No line arises, so the missing number list and warnings list in these
    // maps are not needed.
    obj->set_field("numer_operatu", Value("12/2024"));
    obj->set_field("informacja_dodatkowa", Value("Data pomiaru: 2024-05-06"));
    Value stats = Value::map();
    const Value origin =
        Value::map({{"numer_operatu", Value("12/2024")}, {"data_pomiaru", Value("2024-05-06")}});
    dpd::apply_work_origin_to_changed_geometry({obj}, {moved}, origin, stats);
    // The map must stay entirely empty: not even empty lists may be created when nothing changed.
    EXPECT_EQ(stats, Value::map());
    // An unchanged version of the same object is passed over.
    const auto unchanged = version_of(moved);
    // The fence itself is still among the geometry changes. The version's change type alone keeps
    // its "D" from becoming "O".
    unchanged->change_type = "unchanged";
    unchanged->set_field("zrodlo", Value("D"));
    dpd::apply_work_origin_to_changed_geometry({unchanged}, {moved}, origin, stats);
    EXPECT_EQ(*unchanged->get_field("zrodlo"), Value("D"));
    // A result without warnings fails once a warning is due.
    const auto again = version_of(moved);
    // The date is added to the information text, so a line arises. The origin has no number, so a
    // warning is due, and there is no list to take it.
    Value no_warnings = Value::map();
    EXPECT_THROW(
        dpd::apply_work_origin_to_changed_geometry(
            {again}, {moved}, Value::map({{"data_pomiaru", Value("2024-05-06")}}), no_warnings),
        kal::KeyError);
}

TEST_F(work_origin, a_register_id_of_32_characters_is_found_in_its_hyphenated_new_version) {
    // The builder writes such an id in its hyphenated form; the new version
    // still belongs to the moved fence.
    const auto fence =
        moved_fence("0123456789abcdef0123456789ABCDEF",
                    Value::map({{"zrodlo", Value("D")}, {"numer_operatu", Value("7/2019")}}));
    const auto obj = version_of(fence);
    ASSERT_TRUE(obj);
    // The drawing keeps the id without hyphens, so a direct lookup by the version's id fails and
    // the second lookup, by the register form, has to match. Letter case is kept.
    ASSERT_EQ(obj->lokalny_id, "01234567-89ab-cdef-0123-456789ABCDEF");
    Value stats = stats_map();
    const Value origin =
        Value::map({{"numer_operatu", Value("12/2024")}, {"data_pomiaru", Value("2024-05-06")}});
    dpd::apply_work_origin_to_changed_geometry({obj}, {fence}, origin, stats);
    EXPECT_EQ(*obj->get_field("zrodlo"), Value("O"));
    EXPECT_EQ(*obj->get_field("numer_operatu"), Value("12/2024"));
    EXPECT_EQ(*obj->get_field("informacja_dodatkowa"), Value("Data pomiaru: 2024-05-06"));
    EXPECT_EQ(stats["pochodzenie_zmienionej_geometrii"].size(), 1U);
}
