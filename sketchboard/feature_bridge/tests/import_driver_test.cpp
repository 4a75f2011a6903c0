/*
 * Runs the GML importer's import_gml from file to finished entities and checks the entity list,
 * progress reports, summary, errors and diagnostics it leaves behind. Most tests write a small
 * file, bind fake conversion, label and planning services, import, then read both the importer's
 * fields and what the fakes recorded. Other steps, such as the preview, the graphic annotations
 * and the height sharing, are swapped through modules registered for the whole process, so a
 * replacement has to be in place before the import starts. With the fakes as they stand, each
 * object yields one conversion entity and one label, which explains the many expected counts of
 * twice the number of objects.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/height_caption_sharing/height_caption_sharing.hpp"
#include "host/older_schema_preview/older_schema_preview.hpp"
#include "host/register_features/register_features.hpp"
#include "host/register_palettes/register_palettes.hpp"
#include "host/zoning_plan_palette/zoning_plan_palette.hpp"
#include "host/zoning_plan_reader/zoning_plan_reader.hpp"
#include "sketchboard/feature_bridge/tests/import_fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
namespace rf = kal::host::register_features;
using fb::testing::FakeConversion;
using fb::testing::FakeLabels;
using fb::testing::FakePlanning;
using fb::testing::ImportTest;
using fb::testing::PointSpec;
using fb::testing::Report;
using kal::Value;

namespace {

// The three fakes an importer works with in these tests. Each test keeps its own set, so it can
// change a hook such as make, adjust or check before the import and read the recorded calls
// afterwards.
struct Services {
    std::shared_ptr<FakeConversion> conversion = std::make_shared<FakeConversion>();
    std::shared_ptr<FakeLabels> labels = std::make_shared<FakeLabels>();
    std::shared_ptr<FakePlanning> planning = std::make_shared<FakePlanning>();

    // The importer receives the same shared fakes the test holds, not fresh ones, so calls made
    // during an import show up in this struct. It must run before import_gml, or the importer
    // would work without the fakes.
    void bind(fb::GmlFileImporter& importer) const {
        importer.bind_services({conversion, labels, planning});
    }
};

// The root element alone decides the road here: it is a planning act with no content, so a test
// that imports it depends on how the file is recognised and not on what it holds.
const char* kPlanningFile =
    R"(<?xml version="1.0"?><app:AktPlanowaniaPrzestrzennego gml:id="A1" )"
    R"(xmlns:app="https://www.gov.pl/static/zagospodarowanieprzestrzenne/schemas/app/1.0" )"
    R"(xmlns:gml="http://www.opengis.net/gml/3.2"/>)";

// Drops the messages and keeps the order, for tests that care about which steps were reported and
// not about their wording. A step without a known share is reported as -1, so the result need not
// rise steadily.
std::vector<int> percents(const std::vector<Report>& reports) {
    std::vector<int> out;
    for (const auto& [percent, message] : reports) {
        out.push_back(percent);
    }
    return out;
}

} // namespace

// A planning file imported without a store goes to the planning service with its path, and the
// object conversion must not be touched at all. The single entity comes from the fake planning
// service, and the progress skips the 15 to 95 steps of the register road.
TEST_F(ImportTest, PlanningFileWithoutStoreTakesThePlanningRoad) {
    const std::string path = fb::testing::write_temp_file("plan.gml", kPlanningFile);
    fb::GmlFileImporter importer;
    Services services;
    services.bind(importer);
    const auto entities = importer.import_gml(path, nullptr, recorder());
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0]->layer, "MPZP_GRANICA");
    EXPECT_EQ(services.planning->paths, std::vector<std::string>{path});
    EXPECT_TRUE(services.conversion->calls.empty());
    const std::vector<Report> expected = {{-1, "Odczyt pliku GML…"},
                                          {-1, "Wczytywanie danych planistycznych GML…"},
                                          {100, "GML wczytany"}};
    EXPECT_EQ(reports, expected);
}

// The same file with a store takes the other road: the store outranks the planning root element.
// The store holds no records and the act yields no register objects, so the list is empty and the
// summary counts 0, while the planning service must see no path.
TEST_F(ImportTest, PlanningFileWithStoreTakesTheRegisterRoad) {
    const std::string path = fb::testing::write_temp_file("plan_store.gml", kPlanningFile);
    fb::GmlFileImporter importer;
    Services services;
    services.bind(importer);
    auto store = std::make_shared<fb::testing::TestStore>(kPlanningFile, Value::list());
    const auto entities = importer.import_gml(path, store, recorder());
    EXPECT_TRUE(entities.empty());
    EXPECT_TRUE(services.planning->paths.empty());
    // Pointer equality: the importer keeps the very store it was given, not one with equal
    // content.
    EXPECT_EQ(importer.source_store, store);
    ASSERT_TRUE(importer.last_import_summary.is_map());
    EXPECT_EQ(importer.last_import_summary["objects"], Value(0));
}

// No fakes are bound here, so the importer's own planning service reads the file. An act without
// geometry gives no entities but still counts as one object, which is why the list is empty while
// the summary says 1.
TEST_F(ImportTest, ThePlanningImportReadsThePlanningFile) {
    const std::string path = fb::testing::write_temp_file("plan_own.gml", kPlanningFile);
    kal::host::zoning_plan_palette::register_standin();
    fb::GmlFileImporter importer;
    EXPECT_TRUE(importer.import_gml(path).empty());
    EXPECT_EQ(importer.last_source_program, "APP/MPZP");
    EXPECT_EQ(importer.last_import_summary["objects"], Value(1));
}

// Pins the whole progress sequence. Counted messages come at 0 and then after every 50 objects, so
// 120 objects give 0, 50 and 100 and no closing 120/120.
TEST_F(ImportTest, ReportsOf120Objects) {
    const std::string path = fb::testing::write_temp_file(
        "p120.gml", fb::testing::egib_points(fb::testing::live_points(120)));
    fb::GmlFileImporter importer;
    Services services;
    services.bind(importer);
    const auto entities = importer.import_gml(path, nullptr, recorder());
    EXPECT_EQ(entities.size(), 240u);
    // Conversion spans 15 to 70 and labels 70 to 90, with fractions cut off. For 50 of 120 objects
    // that is 15 + 55 * 50 / 120 = 37.9, reported as 37, and 70 + 20 * 50 / 120 = 78.3, reported
    // as 78. At 100 the shares are 60.8 and 86.7, reported as 60 and 86.
    const std::vector<Report> expected = {
        {-1, "Odczyt pliku GML…"},
        {15, "Przygotowanie obiektów GML…"},
        {15, "Konwersja obiektów: 0/120"},
        {37, "Konwersja obiektów: 50/120"},
        {60, "Konwersja obiektów: 100/120"},
        {70, "Przygotowanie etykiet GML…"},
        {70, "Przygotowanie etykiet: 0/120"},
        {78, "Przygotowanie etykiet: 50/120"},
        {86, "Przygotowanie etykiet: 100/120"},
        {90, "Rozwiązywanie powiązań GML…"},
        {95, "Przygotowanie punktów i geometrii…"},
        {100, "GML wczytany"},
    };
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(importer.imported_epsg, 2179);
    // Conversion entities of all objects first, then the labels of all objects.
    EXPECT_EQ(entities[119]->entity_type, "LWPOLYLINE");
    // With 120 conversion entities, index 119 is the last of them and index 120 the first label.
    // Interleaving each object with its label would put something else at this border.
    EXPECT_EQ(entities[120]->entity_type, "TEXT");
    // The last two conversion calls are the address step and then the vertex step. Both see 120
    // objects and 240 entities, so they run after the labels have joined the list.
    EXPECT_EQ(services.conversion->calls.back(), "vertices 120 240");
    EXPECT_EQ(services.conversion->calls[services.conversion->calls.size() - 2],
              "addresses 120 240");
}

// A file that cannot be parsed does not throw: the import ends normally with no entities, one
// error text and a complete summary of zeros, so a caller has to look at last_import_errors to
// notice it.
TEST_F(ImportTest, AnUnreadableFileGivesAnEmptyImportAndTheReaderMessage) {
    const std::string path = fb::testing::write_temp_file("broken.gml", "<gml:FeatureCollection");
    fb::GmlFileImporter importer;
    Services services;
    services.bind(importer);
    const auto entities = importer.import_gml(path, nullptr, recorder());
    EXPECT_TRUE(entities.empty());
    ASSERT_EQ(importer.last_import_errors.size(), 1u);
    // rfind with position 0 can match only at the very start, so this tests the prefix and leaves
    // the reader's own wording after it open.
    EXPECT_EQ(importer.last_import_errors[0].rfind("Blad importu: ", 0), 0u);
    const Value expected = Value::map({
        {"objects", Value(0)},
        {"entities", Value(0)},
        {"groups",
         Value::map(
             {{"EGIB", Value(0)}, {"BDOT", Value(0)}, {"GESUT", Value(0)}, {"OS", Value(0)}})},
        {"hidden_gesut_rzedna_labels", Value(0)},
        {"layers", Value::list()},
    });
    EXPECT_EQ(importer.last_import_summary, expected);
    // The keys are compared as a list as well, which fixes their order in the summary and not just
    // their presence.
    EXPECT_EQ(importer.last_import_summary.keys(),
              (std::vector<std::string>{"objects", "entities", "groups",
                                        "hidden_gesut_rzedna_labels", "layers"}));
    // All the fixed steps are still reported. With no objects to loop over, the counted messages
    // are absent, even the one for 0, which the loop below confirms.
    EXPECT_EQ(percents(reports), (std::vector<int>{-1, 15, 70, 90, 95, 100}));
    for (const auto& [percent, message] : reports) {
        EXPECT_EQ(message.find("Konwersja obiektów"), std::string::npos);
        EXPECT_EQ(message.find("Przygotowanie etykiet:"), std::string::npos);
    }
}

// An exception while building the preview is turned into an error text and does not stop the
// import. The file is broken as well, which shows that the preview is attempted even after the
// reader has failed and that its message is added after the reader's.
TEST_F(ImportTest, AFailingPreviewIsOnlyAMessage) {
    const auto preview = kal::host::older_schema_preview::register_standin();
    preview->has_model_2015_markers = [](const std::string&) { return true; };
    preview->build_model_2015_background = [](const std::string&,
                                              int) -> kal::host::older_schema_preview::Preview {
        throw kal::ValueError("brak warstwy");
    };
    const std::string path =
        fb::testing::write_temp_file("broken_preview.gml", "<gml:FeatureCollection");
    fb::GmlFileImporter importer;
    Services services;
    services.bind(importer);
    importer.import_gml(path, nullptr, recorder());
    // The additional -1 is the preview step, which sits between the geometry step at 95 and the
    // end at 100.
    EXPECT_EQ(percents(reports), (std::vector<int>{-1, 15, 70, 90, 95, -1, 100}));
    EXPECT_EQ(reports[5].second, "Konwersja obiektów modelu 2015 do podglądu…");
    ASSERT_EQ(importer.last_import_errors.size(), 2u);
    EXPECT_EQ(importer.last_import_errors.back(), "Podglad modelu 2015 pominiety: brak warstwy");
    EXPECT_TRUE(importer.model_2015_entities.empty());
    EXPECT_FALSE(importer.model_2015_report.has_value());
    // The summary key exists only when a preview was really built, so its absence, not a zero,
    // tells that there is none.
    EXPECT_FALSE(importer.last_import_summary.contains("model_2015_objects"));
}

// A successful preview is stored in model_2015_entities and is not mixed into the returned list.
// Two objects give 4 entities, and both the list and the summary stay at 4 although the preview
// adds one entity of its own.
TEST_F(ImportTest, ABuiltPreviewStaysBesideTheEntities) {
    const auto preview = kal::host::older_schema_preview::register_standin();
    int asked_scale = 0;
    preview->has_model_2015_markers = [](const std::string&) { return true; };
    preview->build_model_2015_background = [&asked_scale](const std::string&, int scale) {
        asked_scale = scale;
        return kal::host::older_schema_preview::Preview{{kal::host::sheet_items::make_entity()},
                                                        Value::map({{"total", Value(7)}})};
    };
    const std::string path = fb::testing::write_temp_file(
        "preview.gml", fb::testing::egib_points(fb::testing::live_points(2)));
    fb::GmlFileImporter importer(1000);
    Services services;
    services.bind(importer);
    const auto entities = importer.import_gml(path);
    // The scale given to the importer's constructor has to reach the preview builder; the 0 set
    // before the import would remain if the builder had not run.
    EXPECT_EQ(asked_scale, 1000);
    EXPECT_EQ(entities.size(), 4u);
    EXPECT_EQ(importer.model_2015_entities.size(), 1u);
    // The number comes from "total" in the preview's report, not from counting its entities: the
    // report says 7 while there is only one entity.
    EXPECT_EQ(importer.last_import_summary["model_2015_objects"], Value(7));
    EXPECT_EQ(importer.last_import_summary["entities"], Value(4));
}

// Counts the questions for markers instead of the previews built: with a store the importer must
// not even ask, although the answer here would be yes.
TEST_F(ImportTest, NoPreviewIsAttemptedWithAStore) {
    const auto preview = kal::host::older_schema_preview::register_standin();
    int asked = 0;
    preview->has_model_2015_markers = [&asked](const std::string&) {
        ++asked;
        return true;
    };
    const std::string text = fb::testing::egib_points(fb::testing::live_points(1));
    const std::string path = fb::testing::write_temp_file("store_preview.gml", text);
    fb::GmlFileImporter importer;
    Services services;
    services.bind(importer);
    importer.import_gml(path, std::make_shared<fb::testing::TestStore>(text, Value::list()));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(importer.model_2015_entities.empty());
}

// The same three objects are imported with the history switch off and on. "old" has only its
// version ended and is dropped when the switch is off; "gone" has the object itself ended and is
// kept both ways, but hidden when it is off. That gives 2 objects or 3.
TEST_F(ImportTest, HistoryFilterOffAndOn) {
    // In each row the fourth field ends the version and the fifth ends the object itself. Only the
    // fifth makes an entity count as deleted.
    const std::vector<PointSpec> points = {
        {"live", "lok-live", "2021-01-01T00:00:00", "", ""},
        {"old", "lok-old", "2020-01-01T00:00:00", "2021-01-01T00:00:00", ""},
        {"gone", "lok-gone", "2021-01-01T00:00:00", "2022-01-01T00:00:00", "2022-01-01T00:00:00"},
    };
    const std::string path =
        fb::testing::write_temp_file("history.gml", fb::testing::register_file({}, points));
    for (const bool historical : {false, true}) {
        SCOPED_TRACE(historical);
        fb::GmlFileImporter importer(fb::ImporterOptions{.include_historical = historical});
        Services services;
        services.bind(importer);
        const auto entities = importer.import_gml(path);
        const std::size_t n = historical ? 3 : 2;
        ASSERT_EQ(entities.size(), 2 * n);
        EXPECT_EQ(importer.last_import_summary["objects"], Value(static_cast<std::int64_t>(n)));
        EXPECT_EQ(importer.last_import_summary["groups"]["BDOT"],
                  Value(static_cast<std::int64_t>(n)));
        EXPECT_EQ(importer._gml_objects.size(), n);
        EXPECT_EQ(importer._edge_all_gml_objects.size(), n);
        // The filter narrows the working lists but not the source list, which holds all three
        // objects in both rounds.
        EXPECT_EQ(importer._source_gml_objects.size(), 3u);
        // The context object is used during the import only; it must be cleared by the end so that
        // no later call works with a leftover object.
        EXPECT_EQ(importer._edge_context_object, nullptr);

        // Pairs each conversion entity with its label by position: all conversions come first, so
        // with n = 3 the label of entities[1] is entities[4]. The key is the gml:id, which makes
        // the checks below independent of the order of the objects.
        std::map<std::string, std::pair<fb::EntityPtr, fb::EntityPtr>> by_object;
        for (std::size_t i = 0; i < n; ++i) {
            by_object[entities[i]->gml_attributes["_formal_gml_id"].as_str()] = {entities[i],
                                                                                 entities[n + i]};
        }
        EXPECT_EQ(by_object.count("old"), historical ? 1u : 0u);
        const auto& [live, live_label] = by_object.at("live");
        EXPECT_EQ(live->gml_status, "from_gml");
        EXPECT_TRUE(live->visible);
        EXPECT_FALSE(live->gml_attributes.contains(rf::SOURCE_CLOSED_OBJECT_ATTR));
        EXPECT_FALSE(live_label->is_decoration);

        const auto& [gone, gone_label] = by_object.at("gone");
        EXPECT_EQ(gone->gml_status, "deleted");
        EXPECT_EQ(gone->visible, historical);
        // The closing date is kept as an attribute of its own on the entity and also on its label,
        // so either of them can be recognised as closed without the other.
        EXPECT_EQ(gone->gml_attributes[rf::SOURCE_CLOSED_OBJECT_ATTR],
                  Value("2022-01-01T00:00:00"));
        EXPECT_EQ(gone->gml_koniec_obiekt, "2022-01-01T00:00:00");
        EXPECT_EQ(gone_label->gml_status, "deleted");
        EXPECT_EQ(gone_label->visible, historical);
        // The label of a closed object counts as decoration only while history is off; with
        // history on it is an ordinary visible label.
        EXPECT_EQ(gone_label->is_decoration, !historical);
        EXPECT_EQ(gone_label->gml_attributes[rf::SOURCE_CLOSED_OBJECT_ATTR],
                  Value("2022-01-01T00:00:00"));
        if (historical) {
            const auto& [old, old_label] = by_object.at("old");
            // An ended version is not a deleted object: with history on, "old" keeps the normal
            // status and stays visible, unlike "gone".
            EXPECT_EQ(old->gml_status, "from_gml");
            EXPECT_TRUE(old->visible);
            EXPECT_TRUE(old_label->visible);
        }
    }
}

// For "bare", which has neither id, both the local id and the version id of the entity become its
// gml:id. "full" keeps its own values, so the fallback must not overwrite an id that is there.
TEST_F(ImportTest, MissingLocalAndVersionIdsFallBackToTheGmlId) {
    const std::string path = fb::testing::write_temp_file(
        "no_ids.gml", fb::testing::egib_points({{"bare", "", "", "", ""},
                                                {"full", "lok", "2021-05-05T00:00:00", "", ""}}));
    fb::GmlFileImporter importer;
    Services services;
    services.bind(importer);
    const auto entities = importer.import_gml(path);
    ASSERT_EQ(entities.size(), 4u);
    EXPECT_EQ(entities[0]->gml_local_id, "bare");
    EXPECT_EQ(entities[0]->gml_version_id, "bare");
    EXPECT_EQ(entities[0]->gml_przestrzen_nazw, "PL.TEST");
    EXPECT_EQ(entities[0]->gml_start_obiekt, "2020-01-01T00:00:00");
    EXPECT_EQ(entities[1]->gml_local_id, "lok");
    EXPECT_EQ(entities[1]->gml_version_id, "2021-05-05T00:00:00");
    // The label of an object without a local id names its gml:id as parent.
    EXPECT_EQ(entities[2]->gml_attributes["label_parent_local_id"], Value("bare"));
    EXPECT_EQ(entities[2]->gml_attributes["label_parent_gml_id"], Value("bare"));
    // The version fallback applies to the entity only. A label of an object without a version id
    // gets no parent version key at all, so code reading the key has to expect its absence.
    EXPECT_FALSE(entities[2]->gml_attributes.contains("label_parent_version_id"));
    EXPECT_EQ(entities[3]->gml_attributes["label_parent_local_id"], Value("lok"));
    EXPECT_EQ(entities[3]->gml_attributes["label_parent_version_id"], Value("2021-05-05T00:00:00"));
    EXPECT_EQ(entities[3]->gml_attributes["_source_label_id"], Value());
}

// A decoration takes over what governs its display and its owner, but no identity: no local id, no
// gml:id and no snapshot of original points or attributes. Otherwise it could pass for a second
// copy of the object it decorates.
TEST_F(ImportTest, DecorationsGetOnlyStatusClosingVisibilityAndTagging) {
    const std::string path = fb::testing::write_temp_file(
        "deco.gml", fb::testing::egib_points(
                        {{"gone", "lok", "2021-01-01T00:00:00", "", "2022-01-01T00:00:00"}}));
    fb::GmlFileImporter importer;
    Services services;
    // Replaces the fake's single entity by a main entity and a decoration pointing back to it.
    // With the label, one object now gives 3 entities, the decoration at index 1.
    services.conversion->make = [](const fb::GMLObjectPtr& obj) {
        auto main = FakeConversion::main_entity(*obj);
        auto deco = kal::host::sheet_items::make_entity();
        deco->entity_type = "LWPOLYLINE";
        deco->is_decoration = true;
        deco->decoration_of = main;
        deco->points = {{1.0, 2.0}, {3.0, 4.0}};
        return fb::EntityList{main, deco};
    };
    services.bind(importer);
    const std::string text = fb::testing::egib_points(
        {{"gone", "lok", "2021-01-01T00:00:00", "", "2022-01-01T00:00:00"}});
    // The store's record ties the gml:id "gone" to the key "k/gone"; that key is what the import
    // writes to source_owner_keys, on the decoration too. The store is given the same text as the
    // file.
    const auto entities = importer.import_gml(
        path, std::make_shared<fb::testing::TestStore>(
                  text, Value::list({fb::testing::store_record("gone", "k/gone")})));
    ASSERT_EQ(entities.size(), 3u);
    const auto& deco = *entities[1];
    EXPECT_EQ(deco.gml_status, "deleted");
    EXPECT_FALSE(deco.visible);
    EXPECT_EQ(deco.gml_attributes[rf::SOURCE_CLOSED_OBJECT_ATTR], Value("2022-01-01T00:00:00"));
    EXPECT_EQ(deco.gml_attributes["source_owner_keys"], Value::list({Value("k/gone")}));
    EXPECT_EQ(deco.gml_local_id, "");
    EXPECT_FALSE(deco.gml_attributes.contains("_formal_gml_id"));
    EXPECT_TRUE(deco.gml_original_points.empty());
    EXPECT_TRUE(deco.gml_original_attributes.is_none());
    EXPECT_EQ(deco.points, (kal::host::sheet_items::PointList{{1.0, 2.0}, {3.0, 4.0}}));
    EXPECT_EQ(entities[0]->gml_local_id, "lok");
}

// The source XML is moved out of the working attributes and survives only in the snapshot of the
// original ones. Ordinary keys such as the gml:id are in the snapshot as well, and the original
// points equal the current ones right after an import.
TEST_F(ImportTest, SnapshotKeysStayOnlyInTheOriginalAttributes) {
    const std::string path = fb::testing::write_temp_file(
        "snap.gml", fb::testing::egib_points(fb::testing::live_points(1)));
    fb::GmlFileImporter importer;
    Services services;
    services.bind(importer);
    const auto entities = importer.import_gml(path);
    const auto& ent = *entities[0];
    EXPECT_FALSE(ent.gml_attributes.contains(rf::SOURCE_FEATURE_XML_ATTR));
    EXPECT_FALSE(ent.gml_attributes.contains(rf::SOURCE_PRESENTATION_XMLS_ATTR));
    EXPECT_EQ(ent.gml_original_attributes[rf::SOURCE_FEATURE_XML_ATTR], Value("<feature/>"));
    EXPECT_EQ(ent.gml_original_attributes[rf::SOURCE_PRESENTATION_XMLS_ATTR],
              Value::list({Value("<pg/>")}));
    EXPECT_EQ(ent.gml_original_attributes["_formal_gml_id"], Value("p0"));
    EXPECT_EQ(ent.gml_original_points, ent.points);
}

// The import fills in only those parent keys that label generation has left unset: the local id
// set by the hook survives, while the gml:id and the version id are still added.
TEST_F(ImportTest, LabelParentKeysSetByGenerationWin) {
    const std::string path = fb::testing::write_temp_file(
        "parent.gml", fb::testing::egib_points(fb::testing::live_points(1)));
    fb::GmlFileImporter importer;
    Services services;
    services.labels->adjust = [](kal::host::sheet_items::DxfEntity& label) {
        label.gml_attributes.set("label_parent_local_id", Value("from-generation"));
    };
    services.bind(importer);
    const auto entities = importer.import_gml(path);
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(entities[1]->gml_attributes["label_parent_local_id"], Value("from-generation"));
    EXPECT_EQ(entities[1]->gml_attributes["label_parent_gml_id"], Value("p0"));
    EXPECT_EQ(entities[1]->gml_attributes["label_parent_version_id"], Value("2021-01-01T00:00:00"));
}

// Every variant of an object for labelling gives a label of its own. One object with two variants
// therefore makes 3 entities: the conversion, the label of the plain object and the label of the
// variant.
TEST_F(ImportTest, LabelVariantsCarryTheirDiagnosticsAndLabelIds) {
    struct Annotations : kal::host::graphic_annotations::Module {
        std::vector<fb::GMLObjectPtr> label_variants(const fb::GMLObjectPtr& obj) const override {
            // The marks are set on a deep copy so that the original stays without them. Set on obj
            // itself, they would show on the first label too, and the empty label id expected
            // there would be lost.
            auto variant = obj->clone_deep();
            variant->attributes.set("_presentation_diagnostics",
                                    Value::list({Value("PG_SCALE_INVALID")}));
            variant->attributes.set("_source_label_id", Value("L7"));
            return {obj, variant};
        }
    };
    kal::plugin::Registry::instance().provide<kal::host::graphic_annotations::Module>(
        kal::host::graphic_annotations::MODULE_NAME, std::make_shared<Annotations>());
    const std::string path = fb::testing::write_temp_file(
        "variants.gml", fb::testing::egib_points(fb::testing::live_points(1)));
    fb::GmlFileImporter importer;
    Services services;
    services.bind(importer);
    const auto entities = importer.import_gml(path);
    ASSERT_EQ(entities.size(), 3u);
    EXPECT_EQ(entities[1]->gml_attributes["_source_label_id"], Value());
    EXPECT_EQ(entities[2]->gml_attributes["_source_label_id"], Value("L7"));
    ASSERT_EQ(importer.last_presentation_diagnostics.size(), 1u);
    EXPECT_EQ(importer.last_presentation_diagnostics[0].code, "PG_SCALE_INVALID");
    // The diagnostic is noted under the gml:id the variant inherited from its object, and it is
    // recorded once although the object has two labels.
    EXPECT_EQ(importer.last_presentation_diagnostics[0].gmlId, "p0");
    EXPECT_EQ(importer.last_presentation_diagnostics[0].stage, "presentation");
}

// The groups count objects by the register their class belongs to, not entities: 3 points and 2
// fences give 3 and 2 and a total of 5, although 10 entities are made. Registers without objects
// stay in the map with 0.
TEST_F(ImportTest, GroupsCountByRegisterPrefixOfTheClass) {
    std::vector<PointSpec> fences = fb::testing::live_points(2);
    // live_points numbers its ids from p0, so without new ids the two fences would share p0 and p1
    // with the boundary points in the same file.
    fences[0].gml_id = "f0";
    fences[1].gml_id = "f1";
    const std::string path = fb::testing::write_temp_file(
        "groups.gml", fb::testing::register_file(fb::testing::live_points(3), fences));
    fb::GmlFileImporter importer;
    Services services;
    services.bind(importer);
    importer.import_gml(path);
    EXPECT_EQ(importer.last_import_summary["groups"],
              Value::map(
                  {{"EGIB", Value(3)}, {"BDOT", Value(2)}, {"GESUT", Value(0)}, {"OS", Value(0)}}));
    EXPECT_EQ(importer.last_import_summary["objects"], Value(5));
    // Each layer is listed once, however many entities lie on it: one for the conversions and one
    // for the labels.
    EXPECT_EQ(importer.last_import_summary["layers"],
              Value::list({Value("EGPG"), Value("EGPG_OPIS")}));
}

// The mark needs both conditions at once: polygon geometry and a code from the table. The file has
// one parcel polygon and one point, and the fake conversion gives both the same code, so the two
// conditions can be told apart.
TEST_F(ImportTest, PolygonLabelManagedOnlyForPolygonsOfListedUtilityCodes) {
    const std::string text =
        R"(<?xml version="1.0"?><gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" )"
        R"(xmlns:egb="ewidencjaGruntowIBudynkow:1.0"><gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id="d1">)"
        R"(<egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>ld1</egb:lokalnyId></egb:EGB_IdentyfikatorIIP>)"
        R"(</egb:idIIP><egb:idDzialki>061304_5.0012.1</egb:idDzialki><egb:geometria>)"
        R"(<gml:Polygon gml:id="G1" srsName="urn:ogc:def:crs:EPSG::2179"><gml:exterior><gml:LinearRing><gml:posList>)"
        R"(5724000.00 8430700.00 5724010.00 8430700.00 5724010.00 8430710.00 5724000.00 8430700.00)"
        R"(</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>)"
        R"(</egb:EGB_DzialkaEwidencyjna></gml:featureMember>)" +
        fb::testing::egib_point_members(fb::testing::live_points(1)) + "</gml:FeatureCollection>";
    const std::string path = fb::testing::write_temp_file("polygon.gml", text);
    // Taken from the table itself, so the test keeps working when the listed codes change, as long
    // as the table is not empty.
    const std::string listed = fb::GESUT_POLYGON_LABELS_500.front().code;
    for (const std::string& code : {listed, std::string("EGDE")}) {
        SCOPED_TRACE(code);
        fb::GmlFileImporter importer;
        Services services;
        services.conversion->code = code;
        services.bind(importer);
        const auto entities = importer.import_gml(path);
        ASSERT_EQ(entities.size(), 4u);
        EXPECT_EQ(entities[0]->gml_attributes.contains("_cad_polygon_label_managed"),
                  code == listed);
        // The boundary point is no polygon, whatever its code.
        EXPECT_FALSE(entities[1]->gml_attributes.contains("_cad_polygon_label_managed"));
    }
}

// A second import that throws must have cleared the results of the first one before it failed.
// Without that, a caller catching the error would still find the old summary, coordinate system
// and preview.
TEST_F(ImportTest, AFailedImportLeavesNoneOfThePreviousFilesResults) {
    const auto preview = kal::host::older_schema_preview::register_standin();
    preview->has_model_2015_markers = [](const std::string&) { return true; };
    preview->build_model_2015_background = [](const std::string&, int) {
        return kal::host::older_schema_preview::Preview{{kal::host::sheet_items::make_entity()},
                                                        Value::map({{"total", Value(1)}})};
    };
    const std::string path = fb::testing::write_temp_file(
        "first.gml", fb::testing::egib_points(fb::testing::live_points(2)));
    fb::GmlFileImporter importer;
    Services services;
    services.bind(importer);
    importer.import_gml(path);
    ASSERT_EQ(importer.imported_epsg, 2179);
    ASSERT_FALSE(importer.model_2015_entities.empty());
    // These two are set by hand because the good import gives them nothing to clear; otherwise the
    // checks below would pass even without a reset.
    importer.last_import_errors = {"z poprzedniego pliku"};
    importer.unsupported_schema = "stary schemat";

    // An empty value in place of the line widths makes the next import throw. The path is the same
    // as before, so the failure comes from the palette and not from the file.
    kal::host::register_palettes::register_standin()->LINE_WIDTHS_MM = Value();
    EXPECT_THROW(importer.import_gml(path), kal::ImportError);
    EXPECT_EQ(importer.last_import_summary, Value::map());
    EXPECT_TRUE(importer.last_import_errors.empty());
    EXPECT_EQ(importer.last_source_program, "");
    EXPECT_EQ(importer.last_source_version, "");
    EXPECT_EQ(importer.imported_epsg, 0);
    EXPECT_EQ(importer.unsupported_schema, "");
    EXPECT_TRUE(importer.model_2015_entities.empty());
    EXPECT_FALSE(importer.model_2015_report.has_value());
}

// The reset also has to happen before the planning service is called. Looking only at the end
// would not prove this, so the hook inspects the importer from inside the call.
TEST_F(ImportTest, ThePlanningRoadStartsFromResetResults) {
    const std::string first = fb::testing::write_temp_file(
        "before_plan.gml", fb::testing::egib_points(fb::testing::live_points(1)));
    const std::string plan = fb::testing::write_temp_file("plan_after.gml", kPlanningFile);
    fb::GmlFileImporter importer;
    Services services;
    // Shows that the hook has run; its expectations would otherwise count as met when the planning
    // service was never reached.
    bool checked = false;
    services.planning->check = [&checked](fb::GmlFileImporter& seen) {
        checked = true;
        EXPECT_EQ(seen.last_import_summary, Value::map());
        EXPECT_EQ(seen.imported_epsg, 0);
        EXPECT_EQ(seen.last_source_program, "");
        EXPECT_TRUE(seen.last_presentation_diagnostics.empty());
    };
    services.bind(importer);
    importer.import_gml(first);
    ASSERT_EQ(importer.imported_epsg, 2179);
    importer.import_gml(plan);
    EXPECT_TRUE(checked);
    // The bound fake writes no summary, and the import adds none on this road, so the empty map
    // from the reset is still there.
    EXPECT_EQ(importer.last_import_summary, Value::map());
}

// Modules are looked up when their step comes and not all at the start, so the last progress
// message tells which step needed the absent one. The error type is the same in each case and the
// text names the module.
TEST_F(ImportTest, AMissingProviderFailsTheImportAtItsStep) {
    const std::string path = fb::testing::write_temp_file(
        "providers.gml", fb::testing::egib_points(fb::testing::live_points(1)));
    const std::vector<std::pair<const char*, std::string>> cases = {
        {kal::host::zoning_plan_reader::MODULE_NAME, "Odczyt pliku GML…"},
        {kal::host::register_palettes::MODULE_NAME, "Odczyt pliku GML…"},
        {kal::host::graphic_annotations::MODULE_NAME, "Przygotowanie etykiet GML…"},
        {kal::host::height_caption_sharing::MODULE_NAME, "Rozwiązywanie powiązań GML…"},
    };
    for (const auto& [module, last_report] : cases) {
        SCOPED_TRACE(module);
        // Puts back the module removed in the previous round. Without it the second case would
        // still lack the first module, and the later cases would already stop at the reading step.
        SetUp();
        kal::plugin::Registry::instance().remove(module);
        fb::GmlFileImporter importer;
        Services services;
        services.bind(importer);
        try {
            importer.import_gml(path, nullptr, recorder());
            ADD_FAILURE() << "no failure";
        } catch (const kal::ImportError& error) {
            EXPECT_EQ(std::string(error.what()), "No module named '" + std::string(module) + "'");
        }
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().second, last_report);
        // The recorder appends to one list for the whole test, so it is emptied for each round; a
        // leftover message could otherwise be taken for the next case's last report.
        reports.clear();
    }
}

namespace {

/// Presentations with the given records on every object read.
struct PresentationsOnEveryObject : kal::host::graphic_annotations::Module {
    // The records are held as an arbitrary value, so a test can also hand in ones that lack an
    // expected key.
    explicit PresentationsOnEveryObject(Value given) : records(std::move(given)) {}
    void read_presentations(
        const kal::xml::Element& /*root*/, const std::vector<fb::GMLObjectPtr>& objects,
        const kal::host::graphic_annotations::PointReader& /*parse_point*/) const override {
        // Puts the same records on each object and ignores the XML, so the outcome depends on the
        // given records and the number of objects only.
        for (const auto& obj : objects) {
            obj->set_field("presentations", records);
        }
    }
    Value records;
};

} // namespace

// Repeated codes are dropped within one object but not across objects. The records carry A, B and
// again A, which gives A and B for p0 and the same pair again for p1, in the order of first
// appearance.
TEST_F(ImportTest, PresentationCodesAreRecordedOncePerObject) {
    kal::plugin::Registry::instance().provide<kal::host::graphic_annotations::Module>(
        kal::host::graphic_annotations::MODULE_NAME,
        std::make_shared<PresentationsOnEveryObject>(
            Value::list({Value::map({{"diagnosticCodes", Value::list({Value("A"), Value("B")})}}),
                         Value::map({{"diagnosticCodes", Value::list({Value("A")})}})})));
    const std::string path = fb::testing::write_temp_file(
        "codes.gml", fb::testing::egib_points(fb::testing::live_points(2)));
    fb::GmlFileImporter importer;
    Services services;
    services.bind(importer);
    importer.import_gml(path);
    std::vector<std::string> seen;
    for (const auto& record : importer.last_presentation_diagnostics) {
        EXPECT_EQ(record.stage, "presentation");
        seen.push_back(record.code + "@" + record.gmlId);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A@p0", "B@p0", "A@p1", "B@p1"}));
}

// The "diagnosticCodes" key is required in every presentation record. A record without it ends the
// import with a KeyError that reaches the caller, unlike a broken file, which only leaves an error
// text.
TEST_F(ImportTest, APresentationRecordWithoutCodesFailsTheImport) {
    kal::plugin::Registry::instance().provide<kal::host::graphic_annotations::Module>(
        kal::host::graphic_annotations::MODULE_NAME,
        std::make_shared<PresentationsOnEveryObject>(
            Value::list({Value::map({{"labels", Value::list()}})})));
    const std::string path = fb::testing::write_temp_file(
        "nocodes.gml", fb::testing::egib_points(fb::testing::live_points(1)));
    fb::GmlFileImporter importer;
    Services services;
    services.bind(importer);
    EXPECT_THROW(importer.import_gml(path), kal::KeyError);
}

// The height warnings must already be recorded when the sharing step runs, so they are read from
// inside that step. The object's two heights are both 152.71, and this equality is what raises the
// warning.
TEST_F(ImportTest, HeightWarningsComeBeforeTheSharingOfHeightPresentations) {
    const std::string text =
        R"(<?xml version="1.0"?><gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" )"
        R"(xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0"><gml:featureMember>)"
        R"(<ges:GES_Rzedna gml:id="r1"><ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>lr1</ges:lokalnyId>)"
        R"(<ges:przestrzenNazw>PL.TEST</ges:przestrzenNazw><ges:wersjaId>2022-01-01T00:00:00</ges:wersjaId>)"
        R"(</ges:GES_IdentyfikatorIIP></ges:idIIP><ges:startObiekt>2022-01-01T00:00:00</ges:startObiekt>)"
        R"(<ges:geometria><gml:Point gml:id="g1" srsName="urn:ogc:def:crs:EPSG::2179"><gml:pos>5724145.44 8430731.37)"
        R"(</gml:pos></gml:Point></ges:geometria><ges:rzedna>152.71</ges:rzedna><ges:rzednaDolu>152.71</ges:rzednaDolu>)"
        R"(</ges:GES_Rzedna></gml:featureMember></gml:FeatureCollection>)";
    const std::string path = fb::testing::write_temp_file("heights.gml", text);
    fb::GmlFileImporter importer;
    Services services;
    services.bind(importer);
    std::vector<std::string> seen_at_sharing;
    // The hook holds references to the importer and to the list, both of which outlive the import
    // below. It sees the conversion entity and its label, and no historical ids because the object
    // has not ended. If it never ran, the list would stay empty and the final comparison would
    // fail.
    kal::host::height_caption_sharing::register_standin()->share_imported_height_presentations =
        [&](kal::host::height_caption_sharing::EntityList& entities,
            const kal::host::height_caption_sharing::HistoricalIds& ids) {
            EXPECT_EQ(entities.size(), 2u);
            EXPECT_TRUE(ids.empty());
            for (const auto& record : importer.last_presentation_diagnostics) {
                seen_at_sharing.push_back(record.code + "/" + record.stage + "/" + record.gmlId);
            }
        };
    importer.import_gml(path);
    EXPECT_EQ(seen_at_sharing, (std::vector<std::string>{"RZEDNA_ROWNA_RZEDNA_DOLU/data/r1"}));
}

// An object counts as historical here when either its version or the object itself has ended.
// "old" is named by its local id, "gone" has none and is named by its gml:id, and "live" must not
// appear. History is switched on, since "old" would otherwise be filtered out before this step.
TEST_F(ImportTest, HistoricalIdsNameEndedObjectsByLocalId) {
    const std::vector<PointSpec> fences = {
        {"live", "lok-live", "2021-01-01T00:00:00", "", ""},
        {"old", "lok-old", "2020-01-01T00:00:00", "2021-01-01T00:00:00", ""},
        {"gone", "", "2021-01-01T00:00:00", "", "2022-01-01T00:00:00"},
    };
    const std::string path =
        fb::testing::write_temp_file("historical_ids.gml", fb::testing::register_file({}, fences));
    fb::GmlFileImporter importer(fb::ImporterOptions{.include_historical = true});
    Services services;
    services.bind(importer);
    kal::host::height_caption_sharing::HistoricalIds seen;
    // Copies the ids out, because the reference handed to the hook need not be valid once the
    // import has returned.
    kal::host::height_caption_sharing::register_standin()->share_imported_height_presentations =
        [&seen](kal::host::height_caption_sharing::EntityList&,
                const kal::host::height_caption_sharing::HistoricalIds& ids) { seen = ids; };
    importer.import_gml(path);
    EXPECT_EQ(seen, (kal::host::height_caption_sharing::HistoricalIds{"lok-old", "gone"}));
}
