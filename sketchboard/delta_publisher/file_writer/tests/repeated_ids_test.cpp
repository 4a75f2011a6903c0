// A gml:id written twice in one register file: a copy the export made of one
// source object is the export's own error, wherever the schema finds it; an
// identifier the source file itself repeats stays a defect of the source.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/register_features/register_features.hpp"
#include "sketchboard/delta_publisher/file_writer/detail/file_writer.hpp"
#include "sketchboard/delta_publisher/run/detail/export_run.hpp"
#include "sketchboard/delta_publisher/tests/export_fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace rf = kal::host::register_features;

class repeated_ids : public ExportTest {
protected:
    repeated_ids() : ExportTest("repeated-ids") {}
};

bool any_contains(const Value& list, const std::string& part) {
    for (const auto& text : list.elements()) {
        if (text.as_str().find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

/// A building of the EGiB sample in force, as the register reader gives it.
rf::GMLObjectPtr sample_building() {
    kal::sketchboard::drawing_loader::RORIZUImporter importer;
    for (const auto& obj : importer.import_file(sample_file("dane-EGiB.gml"))) {
        if (obj->object_type == "EGB_Budynek" && obj->koniec_wersja_obiekt.empty() &&
            kal::py::truthy(obj->attributes.get_or(rf::SOURCE_FEATURE_XML_ATTR))) {
            return obj;
        }
    }
    return nullptr;
}

/// A drawing entity of the building's version.
EntityPtr entity_of(const rf::GMLObject& obj) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "LWPOLYLINE";
    ent->gml_code = "EGBU";
    ent->gml_status = "from_gml";
    ent->gml_local_id = obj.lokalny_id;
    ent->gml_version_id = obj.wersja_id;
    return ent;
}

} // namespace

TEST_F(repeated_ids, a_copy_the_export_made_is_its_own_error_a_repeat_of_the_source_is_not) {
    // Two supporting copies of one building, written verbatim: the drawing
    // holds the building once (the export copied it) or twice (the source
    // file repeats it).
    for (const std::size_t held : {1u, 2u}) {
        SCOPED_TRACE(held);
        const auto building = sample_building();
        ASSERT_TRUE(building);
        std::vector<rf::GMLObjectPtr> objects;
        for (int i = 0; i < 2; ++i) {
            auto copy = std::make_shared<rf::GMLObject>(*building);
            copy->change_type = "supporting";
            objects.push_back(copy);
        }
        EntityList drawing;
        for (std::size_t i = 0; i < held; ++i) {
            drawing.push_back(entity_of(*building));
        }
        EXPECT_EQ(dpd::ids_repeated_by_export(objects, drawing).count(building->gml_id),
                  held == 1 ? 1u : 0u);

        dpd::ExportRun run(drawing, "aktualizacja", {"EGIB"}, out.string(), "wynik", {});
        run.entities = drawing;
        dpd::write_register_file(run, "EGIB", objects, 80, 90);
        const Value defects = run.result.get_or("wady_zrodla", Value::list());
        const Value errors = run.result.get_or("bledy", Value::list());
        const bool source = held > 1;
        // The export's own schema error ends the export; the source's repeat does not.
        EXPECT_EQ(errors.size(), source ? 0u : 1u) << kal::py::py_str(errors);
        EXPECT_EQ(any_contains(defects, "z gml:id " + building->gml_id +
                                            " nie byl edytowany, ale w pliku z zasobu ma "
                                            "powtorzony gml:id"),
                  source)
            << kal::py::py_str(defects);
        EXPECT_EQ(any_contains(defects, "identyfikatorow gml:id geometrii lub etykiet"), source)
            << kal::py::py_str(defects);
        EXPECT_EQ(any_contains(defects, "bledow XSD w obiektach, ktorych nie edytowano"), source)
            << kal::py::py_str(defects);
        EXPECT_EQ(any_contains(errors, "EGIB: wynik niezgodny z XSD w "), !source)
            << kal::py::py_str(errors);
        run.cleanup_pending_outputs();
    }
}
