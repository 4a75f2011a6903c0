// The label edits the export does not write: which labels are named, and
// what the warning says of each.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/register_features/register_features.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using unwritten_labels = ModuleTest;

namespace {

namespace rfe = kal::host::register_features;

/// A parcel of the register, its label stored at northing 0, easting 0.
EntityPtr parcel(const char* status, bool with_presentation) {
    // The stored position is the baseline for measuring a move when the label has no original
    // points. The feature XML marks the object as coming from the register file; without it, a
    // missing presentation would not hold a modified object's label back.
    Value stored =
        Value::map({{"label_position", Value::list({Value(0.0), Value(0.0)})},
                    {rfe::SOURCE_FEATURE_XML_ATTR, Value("<egb:EGB_DzialkaEwidencyjna/>")}});
    if (with_presentation) {
        stored.set(rfe::SOURCE_PRESENTATION_XMLS_ATTR,
                   Value::list({Value("<egb:PrezentacjaGraficzna/>")}));
    }
    auto ent = register_entity("EGDE", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, std::move(stored));
    ent->gml_local_id = "d1";
    ent->gml_status = status;
    return ent;
}

/// The parcel's number drawn `north` metres north of where the register has it.
EntityPtr label(const char* status, double north, const char* parent = "d1") {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "TEXT";
    ent->gml_code = "EGDE";
    ent->gml_status = status;
    ent->text_content = "12/3";
    // Points are (x, y) with y to the north, while the stored label position is (northing,
    // easting). Both start at zero, so `north` is also the distance moved.
    ent->points = {{0.0, north}};
    ent->gml_attributes = Value::map({{"label_parent_local_id", Value(parent)}});
    return ent;
}

// Ends with an open bracket: the description of the edit follows, and each tail below begins by
// closing it.
const std::string kHead = "EGIB: etykieta „12/3” obiektu lokalnyId=d1 (";
// Marking a parcel takes out no label of it: only its key does.
const std::string kUnchanged =
    ") nie trafi do eksportu: opis działki nie jest zmianą jej danych ewidencyjnych; wpisanie "
    "klucza „d1|2024-01-01T10:00:00” do force_non_survey_egib_parcel_keys w pliku --choices "
    "wyeksportuje działkę z etykietą.";
// This reason is tested before the parcel and neighbour reasons, so it wins for an untouched
// parcel too.
const std::string kNoPresentation =
    ") nie trafi do eksportu: obiekt nie ma w zasobie prezentacji graficznej, a eksport różnicowy "
    "nie tworzy jej dla obiektu z zasobu.";
const std::string kNeighbour =
    ") nie trafi do eksportu: opis działki sąsiedniej nie jest zmianą jej danych ewidencyjnych; "
    "wskazanie jej jako działki przedmiotowej (dzialki_przedmiotowe) razem z wpisaniem klucza "
    "„d1|2024-01-01T10:00:00” do force_non_survey_egib_parcel_keys w pliku --choices "
    "wyeksportuje działkę z etykietą.";

} // namespace

// Each row builds one object and one label and runs them through the selection's warnings. An
// empty expectation means either that the edit is written or that no warning is due for it here.
TEST_F(unwritten_labels, each_edit_the_export_leaves_out_is_named) {
    struct Case {
        const char* what;
        const char* object_status;
        bool with_presentation;
        bool exported;
        bool neighbour;
        const char* label_status;
        double north;
        const char* parent;
        std::vector<std::string> expected;
    };
    // A move must exceed 0.02 m to be called one: 2 cm reads "zmieniona", 3 cm reads "przesunięta
    // o 0.03 m". Being exported is not enough either: a modified register object without a
    // presentation goes out without its label edit and is still named. The last rows stay silent
    // because a modified parcel that is kept back, a deleted object and an unknown parent give no
    // reason at this stage.
    const Case cases[] = {
        {"moved beside an untouched object",
         "from_gml",
         true,
         false,
         false,
         "modified",
         1.0,
         "d1",
         {kHead + "przesunięta o 1.00 m" + kUnchanged}},
        {"moved 2 cm",
         "from_gml",
         true,
         false,
         false,
         "modified",
         0.02,
         "d1",
         {kHead + "zmieniona" + kUnchanged}},
        {"moved 3 cm",
         "from_gml",
         true,
         false,
         false,
         "modified",
         0.03,
         "d1",
         {kHead + "przesunięta o 0.03 m" + kUnchanged}},
        {"deleted",
         "from_gml",
         true,
         false,
         false,
         "deleted",
         0.0,
         "d1",
         {kHead + "usunięta" + kUnchanged}},
        {"drawn anew",
         "from_gml",
         true,
         false,
         false,
         "new",
         1.0,
         "d1",
         {kHead + "dodana, przesunięta o 1.00 m" + kUnchanged}},
        {"placed by the import", "from_gml", true, false, false, "from_gml", 1.0, "d1", {}},
        {"object exported with its presentation",
         "modified",
         true,
         true,
         false,
         "modified",
         1.0,
         "d1",
         {}},
        {"object exported without a presentation",
         "modified",
         false,
         true,
         false,
         "modified",
         1.0,
         "d1",
         {kHead + "przesunięta o 1.00 m" + kNoPresentation}},
        {"untouched object without a presentation",
         "from_gml",
         false,
         false,
         false,
         "modified",
         1.0,
         "d1",
         {kHead + "przesunięta o 1.00 m" + kNoPresentation}},
        {"neighbouring parcel",
         "modified",
         true,
         false,
         true,
         "modified",
         1.0,
         "d1",
         {kHead + "przesunięta o 1.00 m" + kNeighbour}},
        {"modified object kept back", "modified", true, false, false, "modified", 1.0, "d1", {}},
        {"deleted object", "deleted", true, false, false, "modified", 1.0, "d1", {}},
        {"object not in the drawing", "from_gml", true, false, false, "modified", 1.0, "d9", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto object = parcel(c.object_status, c.with_presentation);
        auto text = label(c.label_status, c.north, c.parent);
        // The export list is grouped by register, and its names must equal the keys of the label
        // map, because objects and labels are matched on register plus lokalnyId.
        const std::vector<std::pair<std::string, EntityList>> exported = {
            {"EGIB", c.exported ? EntityList{object} : EntityList{}}};
        // A neighbour is passed apart from the export list: it is known to the selection but left
        // out of the files.
        const EntityList neighbours = c.neighbour ? EntityList{object} : EntityList{};
        EXPECT_EQ(dpd::unwritten_label_edit_warnings({object, text}, {{"EGIB", {text}}}, exported,
                                                     neighbours),
                  c.expected);
    }
}

// Original points take precedence over the stored position: 5.0 - 4.5 gives 0.50 m, where the
// stored zero would have given 5.00 m.
TEST_F(unwritten_labels, a_move_is_measured_from_where_the_drawing_had_the_label) {
    auto object = parcel("from_gml", true);
    auto text = label("modified", 5.0);
    // The register's position differs from the drawn one; the drawn move counts.
    text->gml_original_points = {{0.0, 4.5}};
    const auto warnings =
        dpd::unwritten_label_edit_warnings({object, text}, {{"EGIB", {text}}}, {}, {});
    EXPECT_EQ(warnings, (std::vector<std::string>{kHead + "przesunięta o 0.50 m" + kUnchanged}));
}

TEST_F(unwritten_labels, a_neighbouring_building_is_told_from_a_neighbouring_parcel) {
    // Marked as modified on purpose: for a building the neighbour reason is tested before the
    // modified status, which would otherwise silence the warning.
    auto building = parcel("modified", true);
    building->gml_code = "EGBU";
    auto text = label("modified", 1.0);
    text->gml_code = "EGBU";
    EXPECT_EQ(
        dpd::unwritten_label_edit_warnings({building, text}, {{"EGIB", {text}}}, {}, {building}),
        (std::vector<std::string>{
            kHead +
            "przesunięta o 1.00 m) nie trafi do eksportu: opis obiektu poza działkami "
            "przedmiotowymi nie jest zmianą jego danych; wskazanie działki, na której leży, "
            "jako przedmiotowej (dzialki_przedmiotowe w --choices) wyeksportuje "
            "etykietę."}));
}

namespace {

// A null parent gives a label with no link attribute at all, not one with an empty parent id, so
// the map made by `label` is replaced.
EntityPtr text_at(const char* status, const char* text, double x, double y,
                  const char* parent = nullptr) {
    auto ent = label(status, y, parent == nullptr ? "" : parent);
    ent->text_content = text;
    ent->points = {{x, y}};
    if (parent == nullptr) {
        ent->gml_attributes = Value::map();
    }
    return ent;
}

} // namespace

// Runs the check made after the files are written, which starts from what they hold and names the
// new and modified labels that are missing from them. It must not repeat what the selection's
// warnings already say.
TEST_F(unwritten_labels, every_drawn_change_is_written_or_named_once) {
    const std::string end = ") nie trafi do eksportu: ";
    struct Case {
        const char* what;
        const char* object_status;
        bool object_written; // the object's lokalnyId is among the written ones
        bool label_held;     // a written object holds the drawn label
        const char* label_status;
        const char* parent;
        std::vector<std::string> expected;
    };
    const std::string stray = "EGIB: etykieta „7” w punkcie (3.00, 4.00) (dodana" + end +
                              "nie odpowiada żadnemu obiektowi eksportu (nie jest powiązana z "
                              "obiektem, a jej tekst i położenie nie wskazują żadnego).";
    // The order of the checks explains the rows. A label that is neither new nor modified is
    // skipped, then one held by a written object, then one the selection warns of. What remains
    // gets the first reason that fits: no object found, object written without the label, object
    // deleted, parcel kept back. The edit is called just "dodana" or "zmieniona", with the label's
    // place and no distance.
    const Case cases[] = {
        {"a label of no object", "from_gml", false, false, "new", nullptr, {stray}},
        {"a label naming an object not drawn",
         "from_gml",
         false,
         false,
         "new",
         "d9",
         {"EGIB: etykieta „7” w punkcie (3.00, 4.00) (dodana" + end +
          "nie odpowiada żadnemu obiektowi eksportu (nie jest powiązana z obiektem, a jej tekst "
          "i położenie nie wskazują żadnego)."}},
        {"held by a written object", "new", true, true, "new", nullptr, {}},
        {"its object written without it",
         "modified",
         true,
         false,
         "modified",
         "d1",
         {"EGIB: etykieta „7” w punkcie (3.00, 4.00) (zmieniona" + end +
          "obiekt lokalnyId=d1 trafi do eksportu bez niej (jej tekst nie jest opisem obiektu "
          "albo obiekt ma już inną etykietę)."}},
        {"its parcel marked and kept back",
         "modified",
         false,
         false,
         "modified",
         "d1",
         {"EGIB: etykieta „7” w punkcie (3.00, 4.00) (zmieniona" + end +
          "działka oznaczona jako zmodyfikowana nie trafi do eksportu, bo opis działki nie jest "
          "zmianą jej danych ewidencyjnych; wpisanie klucza „{key}” do "
          "force_non_survey_egib_parcel_keys w pliku --choices wyeksportuje działkę z "
          "etykietą."}},
        // Named by the selection's own warning, not twice.
        {"beside an untouched object", "from_gml", false, false, "modified", "d1", {}},
        {"its object deleted",
         "deleted",
         false,
         false,
         "modified",
         "d1",
         {"EGIB: etykieta „7” w punkcie (3.00, 4.00) (zmieniona" + end +
          "jej obiekt lokalnyId=d1 jest usuwany w tym eksporcie."}},
        {"placed by the import", "from_gml", false, false, "from_gml", nullptr, {}},
        {"deleted with no object", "from_gml", false, false, "deleted", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto object = parcel(c.object_status, true);
        auto text = text_at(c.label_status, "7", 3.0, 4.0, c.parent);
        dpd::WrittenDrawing written;
        if (c.object_written) {
            // Written objects are keyed by register, a newline and lokalnyId; a key put together
            // differently would not be found. The serials identify the drawn entities themselves.
            written.local_ids.insert("EGIB\nd1");
            written.entity_serials.insert(object->serial());
        }
        if (c.label_held) {
            written.label_serials.insert(text->serial());
        }
        std::vector<std::string> expected;
        // Taken by copy, since the placeholder is replaced in place. The table is built before the
        // parcel exists, so its key can be filled in only here; 5 is the length of "{key}".
        for (auto line : c.expected) {
            if (const auto at = line.find("{key}"); at != std::string::npos) {
                line.replace(at, 5, dpd::non_survey_parcel_export_key(*object));
            }
            expected.push_back(line);
        }
        // The marked parcel, not written, is named by the selection's warning of objects
        // without a real change.
        const std::vector<std::string> given = {"Pominieto 1 obiektow ... (lokalnyId=d1)."};
        // The export and neighbour lists are empty, so no object counts as going out with its
        // label; the written sets alone say what the files hold.
        EXPECT_EQ(dpd::unaccounted_drawn_change_warnings({object, text}, {{"EGIB", {text}}}, {}, {},
                                                         written, {"EGIB"}, given),
                  expected);
    }
}

// Objects are named in drawing order, first by lokalnyId if they have one and then by their first
// point.
TEST_F(unwritten_labels, a_drawn_object_not_written_is_named_unless_a_warning_names_it) {
    auto drawn = parcel("new", true);
    // Without a lokalnyId the object cannot be recognised in another warning, so it stays named in
    // the second call while d2 drops out.
    drawn->gml_local_id = "";
    drawn->points = {{5.0, 6.0}, {9, 6}, {9, 9}};
    auto marked = parcel("modified", true);
    marked->gml_local_id = "d2";
    const std::string named = "EGIB: obiekt EGDE w punkcie (5.00, 6.00) (nowy) nie trafi do "
                              "eksportu: eksport nie wybrał go do zapisu.";
    const std::string marked_named = "EGIB: obiekt EGDE lokalnyId=d2 w punkcie (0.00, 0.00) "
                                     "(zmodyfikowany) nie trafi do eksportu: eksport nie wybrał "
                                     "go do zapisu.";
    dpd::WrittenDrawing written;
    EXPECT_EQ(
        dpd::unaccounted_drawn_change_warnings({drawn, marked}, {}, {}, {}, written, {"EGIB"}, {}),
        (std::vector<std::string>{named, marked_named}));
    EXPECT_EQ(dpd::unaccounted_drawn_change_warnings({drawn, marked}, {}, {}, {}, written, {"EGIB"},
                                                     {"... lokalnyId=d2 ..."}),
              std::vector<std::string>{named});
    // Another register's objects are not this export's.
    EXPECT_TRUE(
        dpd::unaccounted_drawn_change_warnings({drawn, marked}, {}, {}, {}, written, {"GESUT"}, {})
            .empty());
    // Either proof is enough: the first object has no lokalnyId and is accounted for by its
    // serial, the second by its register and lokalnyId although its serial is not recorded.
    written.entity_serials.insert(drawn->serial());
    written.local_ids.insert("EGIB\nd2");
    EXPECT_TRUE(
        dpd::unaccounted_drawn_change_warnings({drawn, marked}, {}, {}, {}, written, {"EGIB"}, {})
            .empty());
}
