// The shared checks of outside values: numbers read exactly within their
// range, whole numbers, dates of the calendar, texts and the keys of a
// record, each refusal naming the place, the field, what it expects and what
// was found.

#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/fields.hpp"
#include "common/value/json.hpp"
#include "common/value/tests/error_text.hpp"

namespace kal::fields {
namespace {

/// The refusal of reading `json` (one record) by `read`, or "" when it is taken.
std::string refused(const std::string& json, const std::function<void(const Record&)>& read) {
    // An exception other than ValueError is not caught here, so it leaves the helper and fails the
    // test that called it.
    try {
        // The parsed value stays in a variable of its own so that it outlives the Record built
        // over it and the whole call of `read`.
        const Value record = json::parse(json);
        // This place opens the messages the tests expect, so changing it here means changing them
        // too.
        read(Record(record, "Plik a.json, rekord [0]"));
    } catch (const ValueError& refusal) {
        return refusal.what();
    }
    return "";
}

TEST(fields, a_number_is_taken_within_its_range_and_read_exactly) {
    struct Case {
        const char* json;
        bool taken;
    };
    // Each text is raw JSON put in as the value of the field: a bare 12 is a JSON number, while
    // one in escaped quotes is a text. Texts may have a decimal comma, blanks around them and the
    // unit ha. Both bounds, 0 and 100000000, belong to the range.
    const Case cases[] = {
        {"0", true},
        {"0.5", true},
        {"\"0,1234 ha\"", true},
        {"\" 0.1234ha \"", true},
        {"\"12\"", true},
        {"100000000", true},
        {"\"100000000.0000\"", true},
        // Just past the bound: a double would read it as the bound itself.
        {"\"100000000.00000000000000000001\"", false},
        {"100000000.0001", false},
        {"-0.0001", false},
        {"-1", false},
        {"1234567890123456789012345", false},
        {"\"1e400\"", false},
        {"null", false},
        {"\"\"", false},
        {"\"NaN\"", false},
        {"\"inf\"", false},
        {"\"-inf ha\"", false},
        {"\"jutro\"", false},
        {"\"31.02.2024\"", false},
        {"\"1,2,3\"", false},
        {"\"1e\"", false},
        {"true", false},
        {"[1]", false},
        {"{\"a\": 1}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string message = refused(std::string("{\"pole\": ") + c.json + "}",
                                            [](const Record& r) { r.number("pole", HECTARES); });
        // An empty message means the value was taken. The message is printed on a mismatch, so a
        // row refused by mistake shows its reason.
        EXPECT_EQ(message.empty(), c.taken) << message;
        if (!c.taken) {
            // rfind with position 0 can match at the very start alone, which makes this a test of
            // the prefix. The found value at the end differs from row to row and is compared in
            // full in the next test.
            EXPECT_EQ(message.rfind("Plik a.json, rekord [0]: pole \u201epole\u201d musi być "
                                    "liczbą hektarów od 0 do 100000000",
                                    0),
                      0u)
                << message;
        }
    }
    // A missing field is none; a null one is refused, unless the field takes null.
    EXPECT_EQ(
        refused("{}", [](const Record& r) { EXPECT_TRUE(r.number("pole", HECTARES).is_none()); }),
        "");
    // The same null that HECTARES refused in the table passes here because the call hands over
    // Null::taken; the rule itself says nothing about null.
    EXPECT_EQ(
        refused("{\"pole\": null}", [](const Record& r) { r.number("pole", METRES, Null::taken); }),
        "");
    // The value is handed on as given.
    EXPECT_EQ(
        refused("{\"pole\": \"0,1234 ha\"}",
                [](const Record& r) { EXPECT_EQ(r.number("pole", HECTARES), Value("0,1234 ha")); }),
        "");
}

TEST(fields, a_refusal_names_the_place_the_field_the_expected_and_the_found) {
    // Here the message is compared whole: place, field, expected kind with its range, then what
    // was found. The 25-digit number below does not fit 64 bits and must still be quoted digit by
    // digit, neither rounded nor put in exponent form.
    EXPECT_EQ(refused("{\"pole\": null}", [](const Record& r) { r.number("pole", HECTARES); }),
              "Plik a.json, rekord [0]: pole \u201epole\u201d musi być liczbą hektarów od 0 do "
              "100000000 (liczbą albo tekstem liczby), a jest: brak wartości (null)");
    EXPECT_EQ(refused("{\"pole\": 1234567890123456789012345}",
                      [](const Record& r) { r.number("pole", HECTARES); }),
              "Plik a.json, rekord [0]: pole \u201epole\u201d musi być liczbą hektarów od 0 do "
              "100000000 (liczbą albo tekstem liczby), a jest: liczba 1234567890123456789012345");
    EXPECT_EQ(refused("{\"idd\": 1, \"typ\": \"baza\"}",
                      [](const Record& r) {
                          // The known keys are listed in the order of this call, so typ comes
                          // before id in the message. The record's own typ is known and passes;
                          // idd is the one reported.
                          r.only_keys({"typ", "id"});
                      }),
              "Plik a.json, rekord [0]: nieznany klucz \u201eidd\u201d (znane klucze: typ, id)");
    // The constructor itself refuses a value that is not an object, before any field is read. The
    // message then has the place alone, with no field name.
    EXPECT_EQ(kal::testing::what_of<ValueError>([] { Record(Value::list(), "Plik b.json"); }),
              "Plik b.json musi być obiektem JSON, a jest: lista");
}

TEST(fields, a_coordinate_lies_within_the_reach_of_positions) {
    struct Case {
        const char* text;
        bool taken;
    };
    // Both ends of the range are taken, and a thousandth beyond either is refused. The text 1e400,
    // which no double can hold, must come out as a refusal and not as an infinity or an exception.
    const Case cases[] = {
        {"1000000000", true},
        {"-1000000000", true},
        {"5600100,25", true},
        {"1000000000.001", false},
        {"-1000000000.001", false},
        {"1e400", false},
        {"NaN", false},
        {"abc", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // number_problem reports by its return value instead of throwing: no value means the
        // number is fine, hence the negation.
        EXPECT_EQ(!number_problem(Value(c.text), "x", COORDINATE).has_value(), c.taken);
    }
    // The text starts at the field, since number_problem is given the value and the field's name
    // but no place. Compare the messages that go through a Record, which have the place in front.
    EXPECT_EQ(*number_problem(Value("NaN"), "x", COORDINATE),
              "pole \u201ex\u201d musi być liczbą metrów od -1000000000 do 1000000000 (liczbą "
              "albo tekstem liczby), a jest: tekst 'NaN'");
}

TEST(fields, a_whole_number_is_one_of_its_range) {
    struct Case {
        const char* json;
        bool taken;
    };
    // The range is 0 to 10 with both ends in it, so 10 passes and 11 does not. The text \"7\" is
    // read as a number, yet 2.0 is refused although it is whole, and true is refused although
    // Python counts it as 1.
    const Case cases[] = {
        {"0", true},     {"10", true},     {"\"7\"", true}, {"11", false},
        {"-1", false},   {"2.0", false},   {"true", false}, {"null", false},
        {"\"\"", false}, {"\"x\"", false}, {"[1]", false},  {"1234567890123456789012345", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string message = refused(std::string("{\"n\": ") + c.json + "}",
                                            [](const Record& r) { r.integer("n", 0, 10); });
        EXPECT_EQ(message.empty(), c.taken) << message;
    }
    // Even with the widest upper bound a number past 64 bits is out of range. It must not wrap or
    // be cut to the bound, and the message shows the digits as they were given.
    EXPECT_EQ(refused("{\"n\": 1234567890123456789012345}",
                      [](const Record& r) { r.integer("n", 1, INT64_MAX); }),
              "Plik a.json, rekord [0]: pole \u201en\u201d musi być liczbą całkowitą od 1 do "
              "9223372036854775807, a jest: liczba 1234567890123456789012345");
    // integer() returns the number it read, so the text \"7\" comes back as 7. number() differs:
    // it hands the text on unchanged.
    EXPECT_EQ(
        refused("{\"n\": \"7\"}", [](const Record& r) { EXPECT_EQ(r.integer("n", 0, 10), 7); }),
        "");
}

TEST(fields, a_date_is_a_day_of_the_calendar_or_a_range_of_days) {
    struct Case {
        const char* text;
        bool date;
        bool range;
    };
    // A row is a date, a range or neither, and none is both. 2024 is a leap year and 2023 is not,
    // which decides the two rows with 29.02. A range needs its first day before its last and both
    // within the month: 08-06, 06-06, 06-32 and 0-08 all fail, while 30-31.12 passes.
    const Case cases[] = {
        {"29.02.2024", true, false},     {"6.5.2024", true, false},
        {"2024-5-6", true, false},       {" 06.05.2024 ", true, false},
        {"29.02.2023", false, false},    {"31.02.2024", false, false},
        {"2024-13-01", false, false},    {"1.1.24", false, false},
        {"20240506", false, false},      {"jutro", false, false},
        {"06-08.05.2024", false, true},  {"6-7.5.2024", false, true},
        {"30-31.12.2024", false, true},  {"08-06.05.2024", false, false},
        {"06-06.05.2024", false, false}, {"06-32.05.2024", false, false},
        {"0-08.05.2024", false, false},  {"06-08.2024-05", false, false},
        {"6-7 maja 2024", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(calendar_date(c.text).has_value(), c.date);
        EXPECT_EQ(days_range(c.text), c.range);
        const std::string json = std::string("{\"d\": \"") + c.text + "\"}";
        // With true as the second argument r.date takes ranges as well as single days; without it,
        // as in the next check, a range is refused like any other text that is no date.
        EXPECT_EQ(refused(json, [](const Record& r) { r.date("d", true); }).empty(),
                  c.date || c.range);
        EXPECT_EQ(refused(json, [](const Record& r) { r.date("d"); }).empty(), c.date);
    }
    // Day and month may have one digit, and the year-first form gives the same Date as its parts.
    EXPECT_TRUE(calendar_date("2024-5-6") == Date(2024, 5, 6));
    // An empty text is let through by this call, unlike a word such as jutro, which is refused
    // with both accepted forms spelled out.
    EXPECT_EQ(refused("{\"d\": \"\"}", [](const Record& r) { r.date("d", true); }), "");
    EXPECT_EQ(refused("{\"d\": \"jutro\"}", [](const Record& r) { r.date("d", true); }),
              "Plik a.json, rekord [0]: pole \u201ed\u201d musi być datą z kalendarza w postaci "
              "dd.mm.rrrr albo rrrr-mm-dd albo zakresem dni w postaci dd-dd.mm.rrrr, a jest: tekst "
              "'jutro'");
    // These two ask for some refusal without fixing its words. The list holds a proper date, so it
    // must be turned down for being a list.
    EXPECT_NE(refused("{\"d\": null}", [](const Record& r) { r.date("d"); }), "");
    EXPECT_NE(refused("{\"d\": [\"06.05.2024\"]}", [](const Record& r) { r.date("d"); }), "");
}

TEST(fields, texts_truths_choices_and_kinds) {
    struct Case {
        const char* json;
        // Each row brings its own reading call, so one table can cover accessors with different
        // names and arguments.
        std::function<void(const Record&)> read;
        bool taken;
    };
    // The flag of text() asks for a text with something in it: empty, blank and absent are then
    // refused, while without the flag an empty text passes. The flag of truth() lets the number 1
    // stand for a truth value, but not 2 or the word tak. Choices are compared letter by letter,
    // so Nowy is not nowy.
    const Case cases[] = {
        {"{\"t\": \"\"}", [](const Record& r) { r.text("t"); }, true},
        {"{\"t\": \"\"}", [](const Record& r) { r.text("t", true); }, false},
        {"{\"t\": \"  \"}", [](const Record& r) { r.text("t", true); }, false},
        {"{}", [](const Record& r) { r.text("t", true); }, false},
        {"{\"t\": 5}", [](const Record& r) { r.text("t"); }, false},
        {"{\"t\": null}", [](const Record& r) { r.text("t"); }, false},
        {"{\"t\": 5}", [](const Record& r) { r.text_or_number("t"); }, true},
        {"{\"t\": true}", [](const Record& r) { r.text_or_number("t"); }, false},
        {"{\"t\": {}}", [](const Record& r) { r.text_or_number("t"); }, false},
        {"{\"b\": 1}", [](const Record& r) { r.truth("b", true); }, true},
        {"{\"b\": 2}", [](const Record& r) { r.truth("b", true); }, false},
        {"{\"b\": 1}", [](const Record& r) { r.truth("b"); }, false},
        {"{\"b\": \"tak\"}", [](const Record& r) { r.truth("b", true); }, false},
        {"{\"c\": \"nowy\"}",
         [](const Record& r) {
             r.choice("c", {"baza", "nowy"});
         },
         true},
        {"{\"c\": \"Nowy\"}",
         [](const Record& r) {
             r.choice("c", {"baza", "nowy"});
         },
         false},
        {"{\"o\": []}", [](const Record& r) { r.object("o"); }, false},
        {"{\"l\": {}}", [](const Record& r) { r.list("l"); }, false},
        {"{\"l\": [\"a\", 1]}", [](const Record& r) { r.texts("l"); }, false},
        {"{\"l\": [\"a\"]}", [](const Record& r) { r.texts("l"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string message = refused(c.json, c.read);
        EXPECT_EQ(message.empty(), c.taken) << message;
        // Never the value layer's English words.
        for (const char* english : {"None", "NoneType", "int too large", "dict", "str"}) {
            // The search is for any occurrence, even inside a longer word, so a Polish message
            // that happened to contain the letters str would fail here too. Rows that are taken
            // have an empty message and pass trivially.
            EXPECT_EQ(message.find(english), std::string::npos) << message;
        }
    }
    // The refused element is named by its index from 0 after the name of the list, so the number
    // in second place is l[1].
    EXPECT_EQ(refused("{\"l\": [\"a\", 1]}", [](const Record& r) { r.texts("l"); }),
              "Plik a.json, rekord [0]: pole \u201el[1]\u201d musi być tekstem, a jest: liczba 1");
}

// A table of fields: every key of a record checked by its kind at every
// level, each refusal naming the file, the record at its depth and the
// field; a key the table lacks refused unless the table is open; null taken
// only where a field takes it; one of several keys required with a value.
TEST(fields, a_field_table_checks_every_field_at_every_level) {
    // The tables point to one another and to the number rules by address, so they are static and
    // each is defined before the table that refers to it: row, then answer, then file.
    static const FieldTable row{
        "klasoużytek", {{"ofu", FieldKind::text}, {"powierzchnia", FieldKind::number, &HECTARES}}};
    // Each kind of field reads its own settings: choices for a choice, min and max for an integer,
    // rule for a number, items for nested records. None of these fields is required, so an empty
    // record passes this table.
    static const FieldTable answer{
        "odpowiedź",
        {{.key = "akceptuj", .kind = FieldKind::truth},
         {.key = "typ", .kind = FieldKind::choice, .choices = {"a", "b"}},
         {.key = "idx", .kind = FieldKind::integer, .min = 0, .max = 9},
         {.key = "h", .kind = FieldKind::number, .rule = &METRES, .null = Null::taken},
         {.key = "wiersze", .kind = FieldKind::records, .items = &row}}};
    // The one table here with a required field, which is what makes {} fail with a message about
    // odpowiedzi.
    static const FieldTable file{
        "plik",
        {{.key = "odpowiedzi", .kind = FieldKind::records, .required = true, .items = &answer}}};
    // The outermost value is a list of points. Being open, the table lets the unknown key kod
    // pass, and one_of asks that id or numer be there with a value, though neither is among its
    // fields.
    static const FieldTable point{.name = "punkt",
                                  .fields = {{"x", FieldKind::number, &COORDINATE}},
                                  .shape = FieldTable::Shape::list,
                                  .open = true,
                                  .one_of = {"id", "numer"}};
    // The outer keys, such as 809/1, are data and not names to be checked; each holds a list of
    // records with the fields of row.
    static const FieldTable keyed{
        .name = "klasoużytek", .fields = row.fields, .shape = FieldTable::Shape::keyed_lists};
    // The two prefixes spell out the path that check builds as it goes down. The rows that use the
    // deeper one put the fault in the second record, so the index [1] shows that the first was
    // passed and counted.
    const std::string nested = "Plik a.json, lista \u201eodpowiedzi\u201d, odpowiedź [0]";
    const std::string deeper = nested + ", lista \u201ewiersze\u201d, klasoużytek [1]";
    struct Case {
        const FieldTable* table;
        const char* json;
        std::string refusal; // empty: taken
    };
    // The first row uses every field of all three tables, with idx at its upper bound and h null,
    // which that field takes. In the row with an empty id and a null numer both keys are present,
    // yet neither counts as having a value. Expected texts for HECTARES and METRES are put
    // together from the rules' own wording, so a change there does not break these rows.
    const Case cases[] = {
        {&file, R"({"odpowiedzi": [{"akceptuj": true, "typ": "a", "idx": 9, "h": null,
                   "wiersze": [{"ofu": "B", "powierzchnia": "0.5"}]}]})",
         ""},
        {&file, "{}", "Plik a.json: brak pola \u201eodpowiedzi\u201d"},
        {&file, R"({"odpowiedzi": [], "x": 1})",
         "Plik a.json: nieznany klucz \u201ex\u201d (znane klucze: odpowiedzi)"},
        {&file, R"({"odpowiedzi": [{"akceptujj": true}]})",
         nested + ": nieznany klucz \u201eakceptujj\u201d (znane klucze: akceptuj, typ, idx, h, "
                  "wiersze)"},
        {&file, R"({"odpowiedzi": [{"akceptuj": null}]})",
         nested + ": pole \u201eakceptuj\u201d musi być wartością logiczną, a jest: brak wartości "
                  "(null)"},
        {&file, R"({"odpowiedzi": [{"typ": "jutro"}]})",
         nested + ": pole \u201etyp\u201d musi być jednym z tekstów: a, b, a jest: tekst 'jutro'"},
        {&file, R"({"odpowiedzi": [{"idx": 10}]})",
         nested + ": pole \u201eidx\u201d musi być liczbą całkowitą od 0 do 9, a jest: liczba 10"},
        {&file, R"({"odpowiedzi": [{"idx": 1234567890123456789012345}]})",
         nested + ": pole \u201eidx\u201d musi być liczbą całkowitą od 0 do 9, a jest: liczba "
                  "1234567890123456789012345"},
        {&file, R"({"odpowiedzi": [{"h": "NaN"}]})",
         nested + ": pole \u201eh\u201d musi być " + std::string(METRES.expected) +
             ", a jest: tekst 'NaN'"},
        {&file, R"({"odpowiedzi": [{"wiersze": [{"ofu": "B"}, {"powierzchnia": -5}]}]})",
         deeper + ": pole \u201epowierzchnia\u201d musi być " + std::string(HECTARES.expected) +
             ", a jest: liczba -5"},
        {&file, R"({"odpowiedzi": [{"wiersze": [{}, {"ofu": null}]}]})",
         deeper + ": pole \u201eofu\u201d musi być tekstem, a jest: brak wartości (null)"},
        {&file, R"({"odpowiedzi": [{"wiersze": [{}, {"powierzchnia_ha": 1}]}]})",
         deeper + ": nieznany klucz \u201epowierzchnia_ha\u201d (znane klucze: ofu, powierzchnia)"},
        {&file, R"({"odpowiedzi": {"a": 1}})",
         "Plik a.json: pole \u201eodpowiedzi\u201d musi być listą, a jest: obiekt"},
        {&point, R"([{"numer": 7, "x": 1, "kod": "x"}, {"id": "P1", "x": "2,5"}])", ""},
        {&point, R"([{"id": "P1", "x": 1}, {"id": "", "numer": null, "x": 1}])",
         "Plik a.json, punkt [1]: brak pola \u201eid\u201d ani \u201enumer\u201d z wartością"},
        {&point, R"({"x": 1})", "Plik a.json musi być listą (punkt), a jest: obiekt"},
        {&keyed, R"({"809/1": [{"ofu": "R"}], "809/2": [{"ofu": 5}]})",
         "Plik a.json, klucz \u201e809/2\u201d, klasoużytek [0]: pole \u201eofu\u201d musi być "
         "tekstem, a jest: liczba 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string message;
        try {
            // check returns normally when the data fit, which leaves the message empty and equal
            // to the refusal of a row that is taken.
            c.table->check(json::parse(c.json), "Plik a.json");
        } catch (const ValueError& refusal) {
            message = refusal.what();
        }
        // One full text per row: the first fault found ends the check, and its whole path must
        // match.
        EXPECT_EQ(message, c.refusal);
    }
}

// The table as data names every field with its kind, range, choices and
// nested table, as the checks of every input read it.
TEST(fields, a_field_table_describes_itself) {
    // The nested table comes out in full under pozycje, with the default shape shown as rekord,
    // while the outer one asks for a list and shows lista.
    static const FieldTable row{"klasoużytek", {{"powierzchnia", FieldKind::number, &HECTARES}}};
    static const FieldTable file{
        .name = "plik",
        .fields = {{.key = "idx", .kind = FieldKind::integer, .min = 0, .max = 9, .required = true},
                   {.key = "wiersze", .kind = FieldKind::records, .items = &row}},
        .shape = FieldTable::Shape::list};
    // Bounds are written as texts, both the integer's own 0 and 9 and those that come from the
    // HECTARES rule, and a field without bounds has neither min nor max. Parsing the expected JSON
    // and dumping it again removes the line breaks and indentation of the literal before the two
    // are compared.
    EXPECT_EQ(json::dumps(file.describe()),
              json::dumps(json::parse(
                  R"({"nazwa": "plik", "ksztalt": "lista", "otwarta": false, "pola": [
                  {"klucz": "idx", "rodzaj": "liczba_calkowita", "wybory": [], "wymagane": true,
                   "null": false, "min": "0", "max": "9"},
                  {"klucz": "wiersze", "rodzaj": "rekordy", "wybory": [], "wymagane": false,
                   "null": false, "pozycje": {"nazwa": "klasoużytek", "ksztalt": "rekord",
                   "otwarta": false, "pola": [{"klucz": "powierzchnia", "rodzaj": "liczba",
                   "wybory": [], "wymagane": false, "null": false, "min": "0",
                   "max": "100000000"}]}}]})")));
}

} // namespace
} // namespace kal::fields
