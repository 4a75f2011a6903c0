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
    ent->points = {{0.0, north}};
    ent->gml_attributes = Value::map({{"label_parent_local_id", Value(parent)}});
    return ent;
}

const std::string kHead = "EGIB: etykieta „12/3” obiektu lokalnyId=d1 (";
const std::string kUnchanged = ") nie trafi do eksportu: sam obiekt nie jest zmieniony; oznaczenie "
                               "go jako zmodyfikowanego wyeksportuje etykietę.";
const std::string kNoPresentation =
    ") nie trafi do eksportu: obiekt nie ma w zasobie prezentacji graficznej, a eksport różnicowy "
    "nie tworzy jej dla obiektu z zasobu.";
const std::string kNeighbour =
    ") nie trafi do eksportu: opis działki sąsiedniej nie jest zmianą jej danych; wskazanie jej "
    "jako działki przedmiotowej (dzialki_przedmiotowe w --choices) wyeksportuje etykietę.";

} // namespace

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
        const std::vector<std::pair<std::string, EntityList>> exported = {
            {"EGIB", c.exported ? EntityList{object} : EntityList{}}};
        const EntityList neighbours = c.neighbour ? EntityList{object} : EntityList{};
        EXPECT_EQ(dpd::unwritten_label_edit_warnings({object, text}, {{"EGIB", {text}}}, exported,
                                                     neighbours),
                  c.expected);
    }
}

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
