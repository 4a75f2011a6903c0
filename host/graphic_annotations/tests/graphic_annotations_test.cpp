/*
 * Parses small inline register documents, reads their presentations onto hand-made records and
 * checks the fields that land there. Since reading changes the records in place, a test that
 * compares two ways of reading builds a separate but equal set of records for each way. Ownership
 * is decided by gml_id alone, so the records need only a type and an id. The later tests check
 * that one reading over several trees matches separate readings, that a module's own reading is
 * used for each tree, and that labels are split over variants.
 */
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace kal::host::graphic_annotations {
namespace {

using register_features::GMLObject;

// Reads the first gml:pos below the element, as the reader's point reading does.
std::optional<Coordinate> read_point(const xml::Element& elem, std::optional<int>, GMLObject*) {
    // The lookup goes by namespace URI, so the prefix here need not match the one a document uses.
    const xml::NsMap ns{{"gml", "http://www.opengis.net/gml/3.2"}};
    const auto pos = elem.find(".//gml:pos", ns);
    if (!pos) {
        return std::nullopt;
    }
    const std::string text = pos->text_or_empty();
    // Expects exactly "x y": for "10.123456 20.5" the blank is at index 9, giving 10.123456 and
    // 20.5. Text that is no number makes std::stod throw, which fails the test. The requested
    // number of decimals is ignored, so coordinates come through as written.
    const auto blank = text.find(' ');
    return Coordinate{std::stod(text.substr(0, blank)), std::stod(text.substr(blank + 1))};
}

// Covers four cases: pg1 has a padded code, a rotation and a full label, pg2 names the same owner
// with another code and no label, pg3 belongs to another namespace, and the last one names an
// owner that no record has.
constexpr const char* kDocument =
    R"(<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2"
    xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0"
    xmlns:egb="ewidencjaGruntowIBudynkow:1.0">
  <gml:featureMember><ges:PrezentacjaGraficzna gml:id="pg1">
    <ges:obiektPrzedstawiany xlink:href="#R1"/><ges:kodObiektu> SUKS </ges:kodObiektu><ges:katObrotu>1.5</ges:katObrotu>
    <ges:etykieta><ges:Etykieta><ges:tekst>118.20|117.90</ges:tekst><ges:katObrotu>0.5</ges:katObrotu>
      <ges:justyfikacja>5</ges:justyfikacja>
      <ges:geometria><gml:Point><gml:pos>10.123456 20.5</gml:pos></gml:Point></ges:geometria>
    </ges:Etykieta></ges:etykieta>
  </ges:PrezentacjaGraficzna></gml:featureMember>
  <gml:featureMember><ges:PrezentacjaGraficzna gml:id="pg2">
    <ges:obiektPrzedstawiany xlink:href="#R1"/><ges:kodObiektu>SUWS</ges:kodObiektu>
  </ges:PrezentacjaGraficzna></gml:featureMember>
  <gml:featureMember><egb:PrezentacjaGraficzna gml:id="pg3">
    <egb:obiektPrzedstawiany xlink:href="#B1"/><egb:kodObiektu>EGBB</egb:kodObiektu>
    <egb:etykieta><egb:Etykieta><egb:tekst>12</egb:tekst></egb:Etykieta></egb:etykieta>
  </egb:PrezentacjaGraficzna></gml:featureMember>
  <gml:featureMember><ges:PrezentacjaGraficzna><ges:obiektPrzedstawiany xlink:href="#nobody"/></ges:PrezentacjaGraficzna></gml:featureMember>
</gml:FeatureCollection>)";

// Both presentations of R1 must be listed in document order, while the single-valued fields show
// which presentation supplied them: pg2 comes second with code SUWS, yet "gml_pg_code" has to stay
// SUKS.
TEST(graphic_annotations, presentations_land_on_their_owners) {
    const auto document = xml::parse(kDocument, guarded_markup::safe_xml_parser());
    auto point = GMLObject::make("GES_Rzedna");
    point->gml_id = "R1";
    auto building = GMLObject::make("EGB_Budynek");
    building->gml_id = "B1";
    read_presentations(document.root(), {point, building}, &read_point);

    // Taken as a value of its own, because get_field() returns a temporary optional that is gone
    // after this statement.
    const Value presentations = *point->get_field("presentations");
    ASSERT_EQ(presentations.size(), 2u);
    EXPECT_EQ(presentations[0]["labels"][0]["text"], Value("118.20|117.90"));
    // The document says 0.5; a label's rotation is stored negated, while the symbol's rotation of
    // 1.5 checked below keeps its sign.
    EXPECT_EQ(presentations[0]["labels"][0]["rotation"], Value(-0.5));
    EXPECT_EQ(presentations[1]["labels"].size(), 0u);

    // A GESUT presentation also writes the presentation fields.
    EXPECT_EQ(point->get_field("gml_pg_code"), Value("SUKS"));
    EXPECT_EQ(point->attributes["symbol_rotation"], Value(1.5));
    EXPECT_EQ(point->get_field("source_pg_has_etykieta"), Value(true));
    EXPECT_EQ(point->get_field("label_text"), Value("118.20|117.90"));
    // All six decimals must survive, which shows that the position was not rounded on its way to
    // the record.
    EXPECT_EQ(point->get_field("label_position"), Value::tuple({Value(10.123456), Value(20.5)}));
    EXPECT_EQ(point->attributes["label_justification"], Value(5));

    // An EGiB presentation is listed, and its fields are left to the reader's own pass.
    EXPECT_EQ((*building->get_field("presentations")).size(), 1u);
    // An absent field passes as well, since an empty optional differs from any value.
    EXPECT_NE(building->get_field("gml_pg_code"), Value("EGBB"));
}

// Two presentations of one object code for two owners.
constexpr const char* kSharedCodes =
    R"(<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0">
  <gml:featureMember><ges:PrezentacjaGraficzna gml:id="pg1"><ges:obiektPrzedstawiany xlink:href="#R1"/><ges:kodObiektu>SUKS</ges:kodObiektu></ges:PrezentacjaGraficzna></gml:featureMember>
  <gml:featureMember><ges:PrezentacjaGraficzna gml:id="pg2"><ges:obiektPrzedstawiany xlink:href="#R2"/><ges:kodObiektu> SUKS </ges:kodObiektu></ges:PrezentacjaGraficzna></gml:featureMember>
</gml:FeatureCollection>)";

// Two records share the id R1, and only the later one may receive the presentation. The two owners
// that read the same code must still hold independent values.
TEST(graphic_annotations, later_record_of_one_gml_id_owns_and_codes_stay_apart) {
    std::vector<GMLObjectPtr> records;
    for (const char* id : {"R1", "R1", "R2"}) {
        records.push_back(GMLObject::make("GES_Rzedna"));
        records.back()->gml_id = id;
    }
    // The names are references into `records`, so the vector must not grow or shrink while they
    // are in use.
    const auto& [earlier, later, other] = std::tie(records[0], records[1], records[2]);
    // The parsed document is a temporary that lives until the end of this statement, which covers
    // the whole reading.
    read_presentations(xml::parse(kSharedCodes, guarded_markup::safe_xml_parser()).root(), records,
                       &read_point);

    EXPECT_FALSE(earlier->get_field("presentations").has_value());
    ASSERT_EQ((*later->get_field("presentations")).size(), 1u);
    EXPECT_EQ((*later->get_field("presentations"))[0]["gml_id"], Value("pg1"));

    // One code read by two owners: a change on one reaches neither the other
    // owner nor the entries.
    EXPECT_EQ((*other->get_field("presentations"))[0]["kod_obiektu"], Value("SUKS"));
    // Changes one owner's field after the reading; the checks below would fail if the code's text
    // were shared with the other owner or with the listed entry.
    later->set_field("gml_pg_code", Value("SUWS"));
    EXPECT_EQ(other->get_field("gml_pg_code"), Value("SUKS"));
    EXPECT_EQ((*later->get_field("presentations"))[0]["kod_obiektu"], Value("SUKS"));
}

TEST(graphic_annotations, trees_read_through_one_reading_give_what_each_read_alone_gives) {
    // The second tree reaches an owner of the first again, with a code the
    // first gave too.
    const auto first = xml::parse(kDocument, guarded_markup::safe_xml_parser());
    const auto second = xml::parse(kSharedCodes, guarded_markup::safe_xml_parser());
    const auto records = [] {
        std::vector<GMLObjectPtr> list;
        // R1 stands at index 0 and again at index 3, so the record at index 3 is the owner and the
        // one at index 0 must stay untouched in all three sets.
        for (const char* id : {"R1", "B1", "R2", "R1"}) {
            list.push_back(GMLObject::make(id[0] == 'B' ? "EGB_Budynek" : "GES_Rzedna"));
            list.back()->gml_id = id;
        }
        return list;
    };
    const std::vector<GMLObjectPtr> alone = records();
    read_presentations(first.root(), alone, &read_point);
    read_presentations(second.root(), alone, &read_point);
    // A fresh set, since presentations add up: reading onto `alone` again would lengthen its lists
    // instead of giving something to compare.
    const std::vector<GMLObjectPtr> together = records();
    {
        // The owner table is made here, from ids that are already set, and both trees below use
        // it. The block ends the reading before the records are compared, and `together` outlives
        // it as the interface demands.
        const auto reading = read_presentation_trees(together, &read_point);
        reading->read(first.root());
        reading->read(second.root());
    }
    // Through a module, the stand-in's reading is the same.
    const std::vector<GMLObjectPtr> by_module = records();
    {
        const auto module = register_standin();
        const auto reading = module->read_trees(by_module, &read_point);
        reading->read(first.root());
        reading->read(second.root());
    }
    // Fields and attributes are compared separately because label values go to both, so a
    // difference in either one shows up.
    for (std::size_t i = 0; i < alone.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Value(together[i]->fields()), Value(alone[i]->fields()));
        EXPECT_EQ(together[i]->attributes, alone[i]->attributes);
        EXPECT_EQ(Value(by_module[i]->fields()), Value(alone[i]->fields()));
        EXPECT_EQ(by_module[i]->attributes, alone[i]->attributes);
    }
    // Two presentations (pg1 and pg2) come from the first tree and one from the second, so a
    // second tree adds to the list and does not replace it.
    EXPECT_EQ((*alone[3]->get_field("presentations")).size(), 3u);
    EXPECT_EQ(alone[3]->get_field("gml_pg_code"), Value("SUKS"));
    EXPECT_EQ((*alone[2]->get_field("presentations"))[0]["kod_obiektu"], Value("SUKS"));
}

// Overrides only read_presentations() and leaves the inherited read_trees() in place, which must
// route each tree through the override.
TEST(graphic_annotations, a_module_that_reads_its_own_way_reads_every_tree_so) {
    struct Counting : Module {
        // Mutable because the overridden method is const, and the module itself is a const object
        // below.
        mutable int trees = 0;
        void read_presentations(const xml::Element& /*root*/,
                                const std::vector<GMLObjectPtr>& objects,
                                const PointReader& /*parse_point*/) const override {
            ++trees;
            // Leaves a trace on the record as well, proving that the override got the same records
            // that were given to read_trees(). It needs at least one record.
            objects.front()->set_field("trees", Value(trees));
        }
    };
    const Counting module;
    const std::vector<GMLObjectPtr> records{GMLObject::make("GES_Rzedna")};
    const auto document = xml::parse(kDocument, guarded_markup::safe_xml_parser());
    const auto reading = module.read_trees(records, &read_point);
    reading->read(document.root());
    // The same tree is handed over again on purpose: each call to read() has to count, even for a
    // tree already seen.
    reading->read(document.root());
    EXPECT_EQ(module.trees, 2);
    EXPECT_EQ(records.front()->get_field("trees"), Value(2));
    // The ordinary reading would have no owner to find here either, as the record was given no
    // gml_id; the counter above is what proves the route.
    EXPECT_FALSE(records.front()->get_field("presentations").has_value());
}

// One presentation with two labels has to give two variants: the object itself for "a" and a copy
// that carries "b". The label maps hold nothing but "text", so missing placement keys have to be
// tolerated.
TEST(graphic_annotations, label_variants_carry_one_label_each) {
    auto obj = GMLObject::make("GES_Rzedna");
    obj->set_field(
        "presentations",
        Value::list({Value::map({{"labels", Value::list({Value::map({{"text", Value("a")}}),
                                                         Value::map({{"text", Value("b")}})})}})}));
    const auto variants = label_variants(obj);
    ASSERT_EQ(variants.size(), 2u);
    // Compares pointers: the first variant must be the very same object, not an equal copy.
    EXPECT_EQ(variants[0], obj);
    EXPECT_EQ(variants[1]->get_field("label_text"), Value("b"));
}

} // namespace
} // namespace kal::host::graphic_annotations
