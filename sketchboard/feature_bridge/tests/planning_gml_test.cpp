// The planning road of import_gml end to end: a hand-written planning file
// through the host's reader, and the register samples that never take it.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "host/reference_frames/reference_frames.hpp"
#include "host/zoning_plan_palette/zoning_plan_palette.hpp"
#include "sketchboard/feature_bridge/tests/import_fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
using fb::testing::ImportTest;
using kal::Value;

namespace {

// Coordinates are written northing first. The act's polygon names its reference system while the
// zone's polygon names none. The height limit carries a unit attribute, and the drawing link is an
// appv.php address; each of these has its own expectation in the test below.
const char* kPlan = R"(<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:app="https://www.gov.pl/static/zagospodarowanieprzestrzenne/schemas/app/1.0" gml:id="FC">
  <gml:featureMember>
    <app:AktPlanowaniaPrzestrzennego gml:id="AKT-1">
      <app:tytul>Plan Centrum</app:tytul>
      <app:zasiegPrzestrzenny><gml:Polygon gml:id="P1" srsName="EPSG:2177"><gml:exterior><gml:LinearRing>
        <gml:posList>5500000 6500000 5500000 6500100 5500100 6500100 5500100 6500000 5500000 6500000</gml:posList>
      </gml:LinearRing></gml:exterior></gml:Polygon></app:zasiegPrzestrzenny>
      <app:rysunek xlink:href="http://mpzp.example/appv.php?plan=1"/>
    </app:AktPlanowaniaPrzestrzennego>
  </gml:featureMember>
  <gml:featureMember>
    <app:StrefaPlanistyczna gml:id="S-1">
      <app:oznaczenie>1MN</app:oznaczenie>
      <app:maksWysokoscZabudowy uom="m">12</app:maksWysokoscZabudowy>
      <app:geometria><gml:Polygon gml:id="P2"><gml:exterior><gml:LinearRing>
        <gml:posList>5500000 6500000 5500000 6500010 5500010 6500010 5500010 6500000 5500000 6500000</gml:posList>
      </gml:LinearRing></gml:exterior></gml:Polygon></app:geometria>
    </app:StrefaPlanistyczna>
  </gml:featureMember>
</gml:FeatureCollection>
)";

/// A planning service that only counts its calls.
class CountingPlanning : public fb::PlanningImport {
public:
    // Read by the test after the import, through the shared pointer it also hands to the importer.
    int calls = 0;
    // Leaves the importer untouched and returns no entities, so a call shows in the counter.
    fb::ServiceEntityList _import_mpzp(fb::GmlFileImporter&, const std::string&) override {
        ++calls;
        return {};
    }
};

} // namespace

TEST_F(ImportTest, PlanningFileThroughTheReader) {
    // Area fill is on by default and takes the zone's colour from the palette, so the palette is
    // registered before the import.
    kal::host::zoning_plan_palette::register_standin();
    const std::string path = fb::testing::write_temp_file("plan_centrum.gml", kPlan);
    fb::GmlFileImporter importer;
    const fb::EntityList entities = importer.import_gml(path);
    std::vector<std::string> layers;
    for (const auto& entity : entities) {
        layers.push_back(entity->layer);
    }
    // Each object gives its outline and then its label, the act before the zone. The indexes 0 and
    // 2 below rely on this order.
    EXPECT_EQ(layers, (std::vector<std::string>{"MPGR", "MPGR_OPIS", "MPSP", "MPSP_OPIS"}));
    // The second position in the file, 5500000 6500100, comes out swapped as x 6500100 and y
    // 5500000.
    EXPECT_EQ(entities[0]->points[1], (fb::PointXY{6500100, 5500000}));
    // The unit of an indicator is kept beside its value, under the same name with _uom added.
    EXPECT_EQ(entities[2]->gml_attributes["maksWysokoscZabudowy_uom"], Value("m"));
    // Taken from the srsName of the act's polygon, the one place in the file that gives a code.
    EXPECT_EQ(importer.imported_epsg, 2177);
    EXPECT_EQ(importer.last_import_summary["layers"],
              Value::list({Value("MPGR"), Value("MPGR_OPIS"), Value("MPSP"), Value("MPSP_OPIS")}));
    // An appv.php link is filed as a planning application address, so the list of drawings checked
    // next stays empty.
    EXPECT_EQ(importer._mpzp_gml_app_urls,
              std::vector<std::string>{"http://mpzp.example/appv.php?plan=1"});
    EXPECT_TRUE(importer._mpzp_rysunek_urls.empty());
}

TEST_F(ImportTest, RegisterSamplesNeverTakeThePlanningRoad) {
    for (const char* file : {"dane-EGiB.gml", "dane-BDOT500.gml", "dane-GESUT.gml"}) {
        // A new counter and a new importer for each file, so that neither the count nor the source
        // program can come from the file before.
        auto planning = std::make_shared<CountingPlanning>();
        fb::GmlFileImporter importer;
        // The planning service is the third of the three; the other two are left null.
        importer.bind_services({nullptr, nullptr, planning});
        kal::console::ConsoleCapture quiet;
        importer.import_gml(std::string(KAL_SAMPLES_DIR) + "/" + file);
        // Two separate signs: the service was not called, and the importer did not record the
        // planning source program either.
        EXPECT_EQ(planning->calls, 0) << file;
        EXPECT_NE(importer.last_source_program, "APP/MPZP") << file;
    }
}
