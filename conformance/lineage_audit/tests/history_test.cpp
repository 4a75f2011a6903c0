/*
 * Checks the lifecycle rules by writing tiny GML files from records and comparing the report lines
 * the validators return. A test fills in F records, feature() and collection() turn them into
 * text, parse() reads it, and history() or file_rules() runs the validator, with messages()
 * cutting the lines down to severity and message. The defaults in F matter throughout: two
 * untouched records describe the same active object with the same data, so a test changes only the
 * fields its rule looks at. Many expectations compare the whole list, so an extra line fails them
 * just as a missing one does.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "conformance/lineage_audit/lineage_audit.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace lineage = kal::conformance::lineage_audit;

namespace {

// The three ids differ in their first digit and are proper hexadecimal UUIDs, so the placeholder
// rule stays silent unless a test sets another lid.
const std::string HEX1 = "0a1b2c3d-0000-1111-2222-333344445555";
const std::string HEX2 = "1a1b2c3d-0000-1111-2222-333344445555";
const std::string HEX3 = "2a1b2c3d-0000-1111-2222-333344445555";

// The defaults give an active first version: no end dates and no start dates. cls, lid and ns
// together identify the object, so a test that needs a second object must change one of them,
// usually lid.
struct F {
    std::string cls = "EGB_Budynek";
    std::string lid = HEX1;
    std::string vid;
    std::string gml_id;
    std::string so;
    std::string sv;
    std::string ev;
    std::string eo;
    std::string data = "<x:a>1</x:a>";
    std::string ns = "PL.PZGiK.1.EGiB";
};

// Writes one record as a featureMember. Values go in unescaped, which lets data carry markup but
// means that the other fields must not contain XML special characters. The wersjaId element is
// written even when both vid and sv are empty, and it is then blank rather than absent.
std::string feature(const F& f) {
    // wersjaId is the start of the version unless a test says otherwise, so
    // that fixtures stay clear of the wersjaId/startWersjaObiekt rule.
    const std::string vid = f.vid.empty() && !f.sv.empty() ? f.sv : f.vid;
    std::string out = "<gml:featureMember><x:" + f.cls;
    // An empty gml_id leaves the attribute out, so records without one do not count as repeating
    // an id.
    if (!f.gml_id.empty()) {
        out += " gml:id=\"" + f.gml_id + "\"";
    }
    out += "><x:idIIP><x:lokalnyId>" + f.lid + "</x:lokalnyId><x:przestrzenNazw>" + f.ns +
           "</x:przestrzenNazw><x:wersjaId>" + vid + "</x:wersjaId></x:idIIP>";
    // An empty date leaves out the whole element, which is how tests express an active version or
    // a missing start.
    const auto date = [&](const char* name, const std::string& value) {
        if (!value.empty()) {
            out += std::string("<x:") + name + ">" + value + "</x:" + name + ">";
        }
    };
    date("startObiekt", f.so);
    date("startWersjaObiekt", f.sv);
    date("koniecWersjaObiekt", f.ev);
    date("koniecObiekt", f.eo);
    out += f.data + "</x:" + f.cls + "></gml:featureMember>";
    return out;
}

// The text contains no line breaks of its own, so features end up on the first line and the
// expected reports close with [Linia 1]. A newline added here would change those literals.
std::string collection(const std::vector<F>& features, const std::string& head = "") {
    std::string out =
        head +
        R"(<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:x="urn:x" )"
        R"(xmlns:xlink="http://www.w3.org/1999/xlink">)";
    for (const auto& f : features) {
        out += feature(f);
    }
    return out + "</gml:FeatureCollection>";
}

// A graphic presentation of the object with gml:id `target`: one label at `pos`.
std::string presentation(const std::string& id, const std::string& target, const std::string& pos) {
    // The point gets its id from the presentation's id plus "-p", which keeps gml:id values
    // distinct within a file. The target is written into the href as given, so a caller decides
    // whether it starts with "#".
    return "<gml:featureMember><x:PrezentacjaGraficzna gml:id=\"" + id +
           "\"><x:etykieta><x:Etykieta><x:geometria><gml:Point gml:id=\"" + id + "-p\"><gml:pos>" +
           pos +
           "</gml:pos></gml:Point></x:geometria><x:justyfikacja>5</x:justyfikacja></x:Etykieta>"
           "</x:etykieta><x:obiektPrzedstawiany xlink:href=\"" +
           target + "\"/></x:PrezentacjaGraficzna></gml:featureMember>";
}

// The collection of `features` followed by the raw feature members `extra`.
std::string collection_with(const std::vector<F>& features, const std::string& extra) {
    auto out = collection(features);
    // Searches from the end, so the members land just before the outer closing tag and therefore
    // after the generated features.
    out.insert(out.rfind("</gml:FeatureCollection>"), extra);
    return out;
}

kal::xml::Document parse(const std::string& text) {
    return kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser());
}

// Without a base the one-argument validator runs and archive_modified has no effect. With a base,
// both documents are locals that stay alive until the validator has returned its lines.
std::vector<std::string> history(const std::vector<F>& result,
                                 const std::optional<std::vector<F>>& base = std::nullopt,
                                 bool archive_modified = true) {
    const auto doc = parse(collection(result));
    if (!base) {
        return lineage::validate_lifecycle_history(doc.root());
    }
    const auto base_doc = parse(collection(*base));
    return lineage::validate_lifecycle_history(doc.root(), base_doc.root(), archive_modified);
}

// These rules work on parsed records, not on the document, so the XML first passes through
// parse_lifecycle_features. The two flags go straight on to the validator.
std::vector<std::string> file_rules(const std::vector<F>& result, bool with_base,
                                    bool center_extract = false) {
    const auto doc = parse(collection(result));
    return lineage::validate_diff_file_rules(lineage::parse_lifecycle_features(doc.root()),
                                             with_base, center_extract);
}

// "[SEVERITY] message" of a history line: the head brackets, the class and
// the identifier parts dropped.
std::vector<std::string> messages(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        // Steps over the three bracketed head parts by finding "] " three times. For "[BLAD]
        // [HISTORIA KALVIRON] [WYNIK EKSPORTU] EGB_Budynek | tekst | lokalnyId=..." the result is
        // "[BLAD] tekst". Lines must carry all three parts, since a failed find would send the
        // position back to the start.
        std::size_t head_end = 0;
        for (int i = 0; i < 3; ++i) {
            head_end = line.find("] ", head_end) + 2;
        }
        std::string rest = line.substr(head_end);
        // Only class names starting with EGB_ are dropped. File-level lines have no class and
        // begin directly with the message.
        if (rest.starts_with("EGB_")) {
            rest = rest.substr(rest.find(" | ") + 3);
        }
        // The message ends at the next " | ". A line without identifiers has no such mark, and the
        // rest is then kept whole.
        out.push_back(line.substr(0, line.find(']') + 1) + " " + rest.substr(0, rest.find(" | ")));
    }
    return out;
}

} // namespace

TEST(file_rules, date_order_rules_compare_date_keys) {
    // The separators differ on purpose. Compared as raw text, "T" sorts after a space, so the
    // 10:00 end would look later than the 12:00 start and go unreported. Date keys bring both to
    // the same form, while the message still quotes the values as written.
    F both;
    both.ev = "2023-05-01T10:00:00";
    both.sv = "2023-05-01 12:00:00";
    const auto lines = file_rules({both}, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "[BLAD] [HISTORIA KALVIRON] [WERSJA HISTORYCZNA] EGB_Budynek | koniecWersjaObiekt "
              "wczesniejszy niz startWersjaObiekt (2023-05-01T10:00:00 < 2023-05-01 12:00:00) | "
              "lokalnyId=\"" +
                  HEX1 + "\" | [Linia 1]");

    // Puts the dates in reverse order so that the three order rules fire together. The end fields
    // share one value, and the expected list also fixes the order in which the rules report.
    F all;
    all.so = "2023-05-03T00:00:00";
    all.sv = "2023-05-02T00:00:00";
    all.ev = "2023-05-01T00:00:00";
    all.eo = "2023-05-01T00:00:00";
    EXPECT_EQ(
        messages(file_rules({all}, true)),
        (std::vector<std::string>{"[BLAD] koniecWersjaObiekt wczesniejszy niz startWersjaObiekt "
                                  "(2023-05-01T00:00:00 < 2023-05-02T00:00:00)",
                                  "[BLAD] koniecObiekt wczesniejszy niz startObiekt "
                                  "(2023-05-01T00:00:00 < 2023-05-03T00:00:00)",
                                  "[BLAD] startWersjaObiekt wczesniejszy niz startObiekt "
                                  "(2023-05-02T00:00:00 < 2023-05-03T00:00:00)"}));

    // A date without a time keeps its short key. "2023-05-01" is a prefix of "2023-05-01T00:00:00"
    // and sorts before it, so the version counts as starting before the object although both name
    // the same day.
    F short_date;
    short_date.sv = "2023-05-01";
    short_date.so = "2023-05-01T00:00:00";
    EXPECT_EQ(file_rules({short_date}, true).size(), 1u);
    // Fractions and offsets are cut off, not converted. Both keys become 2023-05-01T10:00:00, and
    // equal keys break no order rule.
    F fractions;
    fractions.sv = "2023-05-01T10:00:00.5";
    fractions.so = "2023-05-01T10:00:00+02:00";
    EXPECT_TRUE(file_rules({fractions}, true).empty());
}

TEST(file_rules, placeholder_local_ids_and_shared_local_ids_are_reported) {
    // One line is expected for three ids. The letter z fits the wider schema pattern but is not
    // hexadecimal, upper-case hexadecimal is accepted, and "nodashes" does not fit the schema
    // pattern either, so this rule passes over it.
    F placeholder;
    placeholder.lid = "zzzzzzzz-0000-1111-2222-333344445555";
    F upper;
    upper.lid = "0A1B2C3D-0000-1111-2222-333344445555";
    upper.cls = "EGB_Punkt";
    F plain;
    plain.lid = "nodashes";
    EXPECT_EQ(messages(file_rules({placeholder, upper, plain}, true)),
              (std::vector<std::string>{
                  "[UWAGA] lokalnyId nie jest szesnastkowym UUID (zgodny tylko z wzorcem XSD "
                  "[A-Za-z0-9]) - prawdopodobnie zaslepka identyfikatora"}));

    // Parcel and building share HEX1 in one namespace. Repeating both records still gives a single
    // line, and the record from another namespace does not add its class.
    F parcel;
    parcel.cls = "EGB_DzialkaEwidencyjna";
    F building;
    F other_ns = building;
    other_ns.ns = "PL.PZGiK.2.EGiB";
    other_ns.cls = "EGB_Punkt";
    const auto lines = file_rules({parcel, building, building, parcel, other_ns}, true);
    ASSERT_EQ(lines.size(), 1u);
    // The classes are listed in alphabetical order, not file order, while the line itself is
    // attached to the parcel, the first record with that id.
    EXPECT_NE(lines[0].find(
                  "EGB_DzialkaEwidencyjna | Ten sam lokalnyId w jednej przestrzeni nazw w klasach: "
                  "EGB_Budynek, EGB_DzialkaEwidencyjna"),
              std::string::npos);
    EXPECT_NE(lines[0].find("[Linia 1]"), std::string::npos);
}

TEST(file_rules, objects_changed_on_the_work_day_without_history_are_summarised) {
    // Four records lead to a count of one. The first two are versions of the same object and count
    // once, early starts a day before the others, and fresh has equal object and version starts,
    // which makes it a new object rather than a later version.
    F changed;
    changed.so = "2020-01-01T10:00:00";
    changed.sv = "2024-03-05T10:00:00";
    F second_version = changed;
    second_version.vid = "x";
    F early;
    early.lid = HEX2;
    early.so = "2020-01-01T10:00:00";
    early.sv = "2024-03-04T10:00:00";
    F fresh;
    fresh.lid = HEX3;
    fresh.so = "2024-03-05T10:00:00";
    fresh.sv = "2024-03-05T10:00:00";
    const std::string summary =
        "[UWAGA] [HISTORIA KALVIRON] [WYNIK EKSPORTU] Bez pliku bazowego: 1 obiektow w kolejnej "
        "wersji bez "
        "zamknietej poprzedniej wersji w pliku - eksport bez archiwum obiektow zmodyfikowanych "
        "(styl ZurovIDE) "
        "albo obiekty wspierajace; historie potwierdzi dopiero plik bazowy.";
    EXPECT_EQ(file_rules({changed, second_version, early, fresh}, false),
              (std::vector<std::string>{summary}));
    // The summary speaks only for a comparison without a base, so with_base silences it, and so
    // does the flag for a centre extract.
    EXPECT_TRUE(file_rules({changed}, true).empty());
    EXPECT_TRUE(file_rules({changed}, false, true).empty());

    // A closed earlier version of the same object in the file is the history the summary misses,
    // so nothing is reported.
    F historical = changed;
    historical.sv = "2020-01-01T10:00:00";
    historical.ev = "2024-03-05T10:00:00";
    historical.vid = "old";
    EXPECT_TRUE(file_rules({historical, changed}, false).empty());
    EXPECT_TRUE(file_rules({}, false).empty());
}

TEST(history, repeated_identifiers_and_end_fields_are_reported_per_record) {
    // Two groupings overlap. Records a, b and c share the gml:id G across different objects, which
    // gives 3, while a and twin share lokalnyId and wersjaId under different gml:ids, which gives
    // 2. Only the first two lines are checked, so the test does not fix what may follow them.
    F a;
    a.gml_id = "G";
    a.vid = "v1";
    F b = a;
    b.lid = HEX2;
    F c = a;
    c.lid = HEX3;
    F twin = a;
    twin.gml_id = "G2";
    auto lines = messages(history({a, b, c, twin}));
    EXPECT_EQ(lines[0], "[BLAD] Powtorzony gml:id w 3 obiektach: G");
    EXPECT_EQ(lines[1], "[BLAD] Powtorzona para lokalnyId + wersjaId (v1) w 2 obiektach");

    // A missing koniecWersjaObiekt gives two lines, one for the gap and one for the unequal
    // values. The last line shows that wersjaId is compared with the version start as plain text:
    // a "T" against a space is already a difference, unlike in the date order rules.
    F closed;
    closed.eo = "2024-01-01T10:00:00";
    closed.vid = "2024-01-02T10:00:00";
    closed.sv = "2024-01-02 10:00:00";
    lines = messages(history({closed}));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[BLAD] koniecObiekt jest wypelniony, ale brakuje koniecWersjaObiekt",
                         "[BLAD] koniecObiekt i koniecWersjaObiekt maja rozne wartosci "
                         "(2024-01-01T10:00:00 != )",
                         "[BLAD] wersjaId jest rozna od startWersjaObiekt (2024-01-02T10:00:00 != "
                         "2024-01-02 10:00:00)"}));
}

TEST(history, version_chains_need_one_final_version_and_linked_successors) {
    // A closed version standing alone breaks the chain in two ways: no record is the final
    // version, and no version starts at the moment this one ends.
    F old_version;
    old_version.sv = "2020-01-01T10:00:00";
    old_version.ev = "2024-01-01 10:00:00";
    F current;
    current.sv = "2024-01-01T10:00:00";
    EXPECT_EQ(messages(history({old_version})),
              (std::vector<std::string>{
                  "[BLAD] Lancuch wersji historycznych nie ma dokladnie jednej wersji koncowej",
                  "[BLAD] koniecWersjaObiekt nie wskazuje dokladnie jednej kolejnej wersji "
                  "(2024-01-01 10:00:00)"}));

    // The end now equals the start of current character for character, so these two records link
    // up. The deleted record then adds a second final version next to the active one, and that is
    // what both expected lines are about.
    old_version.ev = "2024-01-01T10:00:00";
    F deleted;
    deleted.sv = "2023-01-01T10:00:00";
    deleted.ev = "2023-06-01T10:00:00";
    deleted.eo = "2023-06-01T10:00:00";
    EXPECT_EQ(messages(history({old_version, current, deleted})),
              (std::vector<std::string>{
                  "[BLAD] Aktywna i usunieta wersja tego samego obiektu wystepuja razem",
                  "[BLAD] Lancuch wersji historycznych nie ma dokladnie jednej wersji koncowej"}));

    // old_version leaves vid empty, so feature() writes its sv as wersjaId. Copying that sv gives
    // both records the same wersjaId, which also differs from the new version's own start.
    F same_id = current;
    same_id.vid = old_version.sv;
    auto lines = history({old_version, same_id});
    // The repeated pair and the wersjaId rule come with it by nature of the case.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("Powtorzona para lokalnyId + wersjaId"), std::string::npos);
    EXPECT_NE(lines[1].find("wersjaId jest rozna od startWersjaObiekt"), std::string::npos);
    EXPECT_NE(lines[2].find("[WYNIK EKSPORTU] EGB_Budynek | Kolejne wersje maja ten sam wersjaId"),
              std::string::npos);

    // Two open versions of one object. Only the first line is checked because the broken chain may
    // add others.
    F second_active = current;
    second_active.sv = "2024-02-01T10:00:00";
    EXPECT_EQ(messages(history({current, second_active}))[0],
              "[BLAD] Istnieje 2 aktywnych wersji tego samego obiektu");
}

TEST(history, a_base_of_another_register_stops_the_comparison) {
    F result;
    // The data differs from the base although both records use HEX1. A single line therefore shows
    // that the comparison ends at the register mismatch and does not go on to the data.
    result.data = "<x:a>2</x:a>";
    F base;
    base.cls = "GES_Rzedna";
    const auto lines = history({result}, std::vector<F>{base});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0],
        "[BLAD] [HISTORIA KALVIRON] [PLIK BAZOWY] EGB_Budynek | Bazowy GML dotyczy innej bazy "
        "danych "
        "(GESUT); wynik dotyczy EGIB. Nie wykonano porownania historii z baza. | lokalnyId=\"" +
            HEX1 + "\" | [Linia 1]");
}

TEST(history, results_without_common_identities_depend_on_prior_versions_and_namespaces) {
    // No object is common to both files here. How serious that is depends on the result: a first
    // version from another namespace gives a notice, and one from the base's own namespace gives
    // nothing.
    F base;
    base.lid = HEX3;
    F fresh;
    fresh.ns = "PL.PZGiK.9.EGiB";
    EXPECT_EQ(messages(history({fresh}, std::vector<F>{base})),
              (std::vector<std::string>{
                  "[UWAGA] Brak wspolnych identyfikatorow obiektow z aktywnym stanem bazowego "
                  "GML. Nie potwierdzono historii wzgledem wskazanej bazy."}));
    fresh.ns = base.ns;
    EXPECT_TRUE(history({fresh}, std::vector<F>{base}).empty());

    // A closed version followed by its successor shows that the object has a past, which the base
    // should then know. The same message rises from UWAGA to BLAD. The end of old equals the start
    // of next, so the chain rules add no line of their own.
    F old = fresh;
    old.vid = "v0";
    old.ev = "2024-01-01T10:00:00";
    F next = fresh;
    next.sv = "2024-01-01T10:00:00";
    const auto lines = messages(history({old, next}, std::vector<F>{base}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "[BLAD] Brak wspolnych identyfikatorow obiektow z aktywnym stanem bazowego GML. Nie "
              "potwierdzono historii wzgledem wskazanej bazy.");

    // With no records at all the notice has no class, identifiers or line number to carry, so
    // whole lines are compared instead of the shortened ones.
    const auto empty_result = history({}, std::vector<F>{base});
    EXPECT_EQ(
        empty_result,
        (std::vector<std::string>{
            "[UWAGA] [HISTORIA KALVIRON] [WYNIK EKSPORTU] Brak wspolnych identyfikatorow obiektow "
            "z "
            "aktywnym stanem bazowego GML. Nie potwierdzono historii wzgledem wskazanej bazy."}));
}

TEST(history, new_versions_need_a_faithful_historical_copy_of_the_base_version) {
    // The correct pattern for a changed object: copy repeats the base and adds only an end date,
    // and next starts at that same moment with a new gml:id and new data. The cases below each
    // depart from it in one respect.
    F base;
    base.gml_id = "G1";
    base.so = "2020-01-01T10:00:00";
    base.sv = "2020-01-01T10:00:00";
    F copy = base;
    copy.ev = "2024-01-01T10:00:00";
    F next;
    next.gml_id = "G2";
    next.so = base.so;
    next.sv = "2024-01-01T10:00:00";
    next.data = "<x:a>2</x:a>";

    EXPECT_TRUE(history({copy, next}, std::vector<F>{base}).empty());
    // With the base's data put back, the new version has no content change to justify it. That is
    // a notice, not an error.
    F same_data = next;
    same_data.data = base.data;
    EXPECT_EQ(messages(history({copy, same_data}, std::vector<F>{base})),
              (std::vector<std::string>{
                  "[UWAGA] Aktywna wersja ma nowy wersjaId, ale dane i geometria sa takie same "
                  "jak w bazowym GML"}));

    // wersjaId still matches the base through the unchanged sv, so the record is still recognised
    // as the copy and its three altered fields are reported one by one. The word "brak" stands
    // where a value is missing.
    F bad_copy = copy;
    bad_copy.so = "";
    bad_copy.gml_id = "GX";
    bad_copy.data = "<x:a>9</x:a>";
    EXPECT_EQ(messages(history({bad_copy, next}, std::vector<F>{base})),
              (std::vector<std::string>{
                  "[BLAD] Kopia historyczna nie zachowuje gml:id z bazowego GML (GX != G1)",
                  "[BLAD] Kopia historyczna nie zachowuje startObiekt z bazowego GML (brak != "
                  "2020-01-01T10:00:00)",
                  "[BLAD] Kopia historyczna nie zachowuje danych i geometrii wersji bazowej"}));

    EXPECT_EQ(messages(history({next}, std::vector<F>{base})),
              (std::vector<std::string>{"[BLAD] Nowa wersja aktywna nie ma kopii historycznej "
                                        "wersji bazowej (2020-01-01T10:00:00)"}));

    // A second object in the same state shows that archive_modified = false replaces the error for
    // each object with one notice that counts them, here 2.
    F other = next;
    other.lid = HEX2;
    other.gml_id = "G3";
    F other_base = base;
    other_base.lid = HEX2;
    const auto without_archive = history({next, other}, std::vector<F>{base, other_base}, false);
    EXPECT_EQ(without_archive,
              (std::vector<std::string>{
                  "[UWAGA] [HISTORIA KALVIRON] [WYNIK EKSPORTU] Eksport bez archiwum obiektow "
                  "zmodyfikowanych: 2 nowych wersji bez kopii historycznej wersji bazowej - "
                  "zgodnie z ustawieniem eksportu (TurboEWID, baza mieszana 2015/2021)"}));
}

TEST(history, kept_versions_and_deleted_versions_must_match_the_base) {
    // The mirror of the new-version case: the data changes while wersjaId stays v1, so the change
    // has no version of its own.
    F base;
    base.vid = "v1";
    base.gml_id = "G1";
    F changed = base;
    changed.data = "<x:a>2</x:a>";
    EXPECT_EQ(messages(history({changed}, std::vector<F>{base})),
              (std::vector<std::string>{
                  "[BLAD] Dane lub geometria zmienily sie wzgledem bazowego GML, ale obiekt "
                  "zachowal bazowy wersjaId"}));
    // Dates are not part of the compared data, so another startObiekt under the same wersjaId goes
    // unreported.
    F dated = base;
    dated.so = "2030-01-01T10:00:00";
    EXPECT_TRUE(history({dated}, std::vector<F>{base}).empty());

    // vid and sv are both empty, so the file holds a blank wersjaId, reported as "brak". The two
    // end fields are equal, which keeps the end-field rules quiet and leaves only the differences
    // from the base.
    F deleted = base;
    deleted.vid = "";
    deleted.gml_id = "G9";
    deleted.ev = "2024-01-01T10:00:00";
    deleted.eo = "2024-01-01T10:00:00";
    deleted.data = "<x:a>3</x:a>";
    EXPECT_EQ(messages(history({deleted}, std::vector<F>{base})),
              (std::vector<std::string>{
                  "[BLAD] Usunieta wersja nie zachowuje wersjaId z bazowego GML (brak != v1)",
                  "[BLAD] Usunieta wersja nie zachowuje gml:id z bazowego GML",
                  "[BLAD] Usunieta wersja nie zachowuje danych i geometrii z bazowego GML"}));

    F unknown = deleted;
    unknown.lid = HEX2;
    // Keeps one object common to both files. Without it the result would share no identity with
    // the base, and that finding would mix with the one tested here.
    F keep = base;
    EXPECT_EQ(messages(history({keep, unknown}, std::vector<F>{base}))[0],
              "[UWAGA] Usuwany obiekt nie wystepuje jako aktywny w wskazanym bazowym GML");
}

TEST(history, several_active_base_versions_are_reported_and_not_compared) {
    // deleted matches the first base version in every field but the end dates. The base has two
    // active versions, v1 and v2, so neither is picked for comparison and only the ambiguity is
    // reported, with the base file named as the source.
    F base;
    base.vid = "v1";
    F base_twin = base;
    base_twin.vid = "v2";
    F deleted = base;
    deleted.ev = "2024-01-01T10:00:00";
    deleted.eo = "2024-01-01T10:00:00";
    const auto lines = history({deleted}, std::vector<F>{base, base_twin});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0],
        "[UWAGA] [HISTORIA KALVIRON] [PLIK BAZOWY] EGB_Budynek | Bazowy GML ma wiecej niz jedna "
        "aktywna wersje: EGB_Budynek, PL.PZGiK.1.EGiB, lokalnyId=" +
            HEX1 + " | lokalnyId=\"" + HEX1 + "\" | [Linia 1]");
}

TEST(history, a_version_defect_carried_from_the_base_is_the_base_files) {
    // The register's own version: wersjaId is not the start of the version.
    F base;
    // vid and sv are both set, so feature() does not fill wersjaId from the start. The mismatch of
    // 12:51:51 against 13:11:47 is therefore really in the files.
    base.gml_id = "G1";
    base.vid = "2022-04-29T12:51:51";
    base.so = "2020-01-01T10:00:00";
    base.sv = "2022-04-29T13:11:47";
    F closing = base;
    closing.ev = "2024-01-01T10:00:00";
    F next;
    next.gml_id = "G2";
    next.so = base.so;
    next.sv = "2024-01-01T10:00:00";
    next.data = "<x:a>2</x:a>";

    // The same finding in milder form: for values already in the base, the severity drops to UWAGA
    // and the source becomes the base file. It appears once, for the closing copy, because next
    // has a wersjaId equal to its own start.
    const std::string carried_line =
        "[UWAGA] [HISTORIA KALVIRON] [PLIK BAZOWY] EGB_Budynek | wersjaId jest rozna od "
        "startWersjaObiekt (2022-04-29T12:51:51 != 2022-04-29T13:11:47) | gml:id=\"G1\" | "
        "lokalnyId=\"" +
        HEX1 + "\" | [Linia 1]";
    EXPECT_EQ(history({closing, next}, std::vector<F>{base}),
              (std::vector<std::string>{carried_line}));
    // Without the base nothing says where the values come from.
    EXPECT_EQ(messages(history({closing, next})),
              (std::vector<std::string>{"[BLAD] wersjaId jest rozna od startWersjaObiekt "
                                        "(2022-04-29T12:51:51 != 2022-04-29T13:11:47)"}));

    // Records the export made: each version field on its own decides.
    struct Case {
        const char* what;
        std::string vid;
        std::string sv;
    };
    // Both cases have a wersjaId that differs from the version start, but only one of the two
    // values comes from the base. Changing either is enough to make the mismatch an error of the
    // export.
    const Case made[] = {
        {"a new wersjaId", "2024-01-01T10:00:00", base.sv},
        {"a new start of the version", base.vid, "2024-01-01T10:00:00"},
    };
    for (const auto& c : made) {
        F active = next;
        active.vid = c.vid;
        active.sv = c.sv;
        // Moves the end of the copy to the start of the active version, so the chain stays linked
        // in both cases.
        closing.ev = c.sv;
        const auto lines = history({closing, active}, std::vector<F>{base});
        // Searches for the line instead of comparing the whole list. In the second case both
        // records carry the same wersjaId, so the repeated-pair rule adds lines that this test is
        // not about.
        const auto error = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with("[BLAD] [HISTORIA KALVIRON] [WYNIK EKSPORTU] EGB_Budynek | "
                                    "wersjaId jest rozna od startWersjaObiekt (" +
                                    c.vid + " != " + c.sv + ")");
        });
        EXPECT_NE(error, lines.end()) << c.what;
        // The closing copy still has the base's values, so its notice must remain beside the new
        // error.
        EXPECT_NE(std::find(lines.begin(), lines.end(), carried_line), lines.end()) << c.what;
    }
}

TEST(history, a_changed_presentation_is_a_change_of_the_new_version) {
    // The three records share the default data, so on their own they would give the notice about
    // an unchanged new version. Only the presentation members can turn that notice off.
    F base;
    base.gml_id = "G1";
    base.so = "2020-01-01T10:00:00";
    base.sv = "2020-01-01T10:00:00";
    F copy = base;
    copy.ev = "2024-01-01T10:00:00";
    F next;
    next.gml_id = "G2";
    next.so = base.so;
    next.sv = "2024-01-01T10:00:00";
    const auto base_doc =
        parse(collection_with({base}, presentation("P1", "G1", "5724115.41 8430763.47")));
    const std::string same_payload =
        "[UWAGA] Aktywna wersja ma nowy wersjaId, ale dane i geometria sa takie same jak w "
        "bazowym GML";
    struct Case {
        const char* what;
        std::string members;
        std::vector<std::string> expected;
    };
    // A moved label or an additional one counts as a change. A new presentation id, a "#" before
    // the target and a doubled space between the coordinates do not. A presentation of G9 belongs
    // to another object, and leaving the presentation out is not treated as a change either.
    const Case cases[] = {
        {"label moved", presentation("P2", "G2", "5724116.41 8430763.47"), {}},
        {"presentation of another object",
         presentation("P2", "G9", "5724116.41 8430763.47"),
         {same_payload}},
        {"presentation kept, only identifiers new",
         presentation("P2", "#G2", "5724115.41  8430763.47"),
         {same_payload}},
        {"a second presentation",
         presentation("P2", "G2", "5724115.41 8430763.47") +
             presentation("P3", "G2", "5724117.00 8430763.47"),
         {}},
        {"no presentation written", "", {same_payload}},
    };
    for (const auto& c : cases) {
        const auto doc = parse(collection_with({copy, next}, c.members));
        EXPECT_EQ(messages(lineage::validate_lifecycle_history(doc.root(), base_doc.root())),
                  c.expected)
            << c.what;
    }
}
