/*
 * Runs the presentation pass over small generated feature collections and checks what it leaves on
 * records put into the importer by hand. A test adds owners, feeds in PrezentacjaGraficzna members
 * that refer to them by gml:id, and compares both the printed text and the owners' fields and
 * attributes. The importer lives in the fixture, so records stay in place between two runs of one
 * test until the test clears or replaces the list. The last test turns to a second pass, which
 * reads no markup and derives a device's kind from the presentation code already stored on it.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/xml/xml.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

class presentations : public testing::ReaderTest {
protected:
    // The returned pointer shares the record with the importer, so a test can still inspect it
    // after the list has been cleared or replaced. Records are appended, hence their index follows
    // the order of the calls.
    GMLObjectPtr add(std::string_view cls, std::string_view gml_id) {
        GMLObjectPtr obj = GMLObject::make(cls);
        obj->gml_id = std::string(gml_id);
        importer.objects.push_back(obj);
        return obj;
    }

    // Runs the presentation pass over `body` and returns what it printed.
    std::string run(std::string_view body) {
        // The capture has to be alive before the pass starts and until its text is read. A failed
        // ASSERT in run_pass() leaves only run_pass(), so this function would still return
        // whatever was captured by then.
        const console::ConsoleCapture capture;
        testing::run_pass(importer, ReaderPass::prezentacja_graficzna, body);
        return capture.text();
    }

    // Works on the records alone, so the fields it reads must have been set on them beforehand.
    std::string fill() {
        const console::ConsoleCapture capture;
        registered_pass(ListPass::fill_rodzaj_from_pg_code)(importer);
        return capture.text();
    }
};

// The texts are pasted in without escaping: `inner` has to be well-formed markup and `owner` must
// hold no quote or ampersand. Every presentation gets the same gml:id "PG", so several in one
// collection differ only by content and owner.
std::string presentation(std::string_view prefix, std::string_view owner, std::string_view inner) {
    const std::string p(prefix);
    return "<gml:featureMember><" + p + ":PrezentacjaGraficzna gml:id=\"PG\">" +
           std::string(inner) + "<" + p + ":obiektPrzedstawiany xlink:href=\"" +
           std::string(owner) + "\"/></" + p + ":PrezentacjaGraficzna></gml:featureMember>";
}

// Tests compare it with the whole captured text, newline included, so a match also proves that the
// pass printed nothing else.
std::string counts(int found, int linked) {
    return "[ROR IZU] PrezentacjaGraficzna: znaleziono " + std::to_string(found) + ", powiazano " +
           std::to_string(linked) + "\n";
}

// The rotation occurs twice, first for the symbol and then inside the label, with the same 1.5, so
// that the different treatment of the two shows in the sign. The blanks around EGDE and 12/3 test
// the trimming. One test cuts the text at the first katObrotu and at the etykieta, so the symbol's
// rotation must stay between the code and the label.
constexpr std::string_view kFullLabel = R"(
    <egb:kodObiektu> EGDE </egb:kodObiektu><egb:katObrotu>1.5</egb:katObrotu>
    <egb:etykieta><egb:Etykieta>
      <egb:tekst> 12/3 </egb:tekst><egb:parametrPrzeskalowania>0.8</egb:parametrPrzeskalowania>
      <egb:pozycjaReferencyjna>5</egb:pozycjaReferencyjna>
      <egb:geometria><gml:Point><gml:pos>5723967.4765 8431132.46</gml:pos></gml:Point></egb:geometria>
      <egb:odnosnik><gml:Point><gml:pos>5723968 8431133</gml:pos></gml:Point></egb:odnosnik>
      <egb:katObrotu>1.5</egb:katObrotu><egb:justyfikacja>7</egb:justyfikacja>
    </egb:Etykieta></egb:etykieta>)";

TEST_F(presentations, a_file_without_presentations_still_prints_its_counts) {
    add("EGB_Dzialka", "D1");
    EXPECT_EQ(run(""), counts(0, 0));
}

TEST_F(presentations, a_full_label_lands_on_its_owner_with_every_value) {
    const auto owner = add("EGB_Dzialka", "D1");
    EXPECT_EQ(run(presentation("egb", "#D1", kFullLabel)), counts(1, 1));
    const GMLObject& obj = *owner;
    EXPECT_EQ(obj.get_field("gml_pg_code"), Value("EGDE"));
    // The symbol keeps its rotation; the label's is turned the other way.
    EXPECT_EQ(obj.attributes["symbol_rotation"], Value(1.5));
    // Records that the source had a label at all, apart from the values read out of it.
    EXPECT_EQ(obj.get_field("source_pg_has_etykieta"), Value(true));
    EXPECT_EQ(obj.get_field("label_text"), Value("12/3"));
    const std::pair<const char*, Value> values[] = {
        {"label_scale", Value(0.8)},
        {"label_reference_code", Value(5)},
        {"label_position", point_to_value({5723967.4765, 8431132.46})},
        {"label_reference_position", point_to_value({5723968, 8431133})},
        {"label_rotation", Value(-1.5)},
        {"label_justification", Value(7)},
    };
    // These values are stored twice, as a field and as an attribute, and both copies must agree.
    for (const auto& [name, expected] : values) {
        SCOPED_TRACE(name);
        EXPECT_EQ(obj.get_field(name), expected);
        EXPECT_EQ(obj.attributes[name], expected);
    }
    // The text and the code go in as fields only, unlike the values in the table above.
    EXPECT_FALSE(obj.attributes.contains("label_text"));
    EXPECT_FALSE(obj.attributes.contains("gml_pg_code"));
    // The code of a register object other than a control point stays its own.
    EXPECT_EQ(obj.gml_code, GMLObject::make("EGB_Dzialka")->gml_code);
}

// Exactly one hash is dropped: "#B2" finds B2, while "##B3" becomes "#B3" and finds nothing. An
// empty reference and an unknown id are passed over without a message. All five count as found,
// but none as linked, because a link needs a label with a position.
TEST_F(presentations, owners_are_found_by_gml_id_with_one_leading_hash_removed) {
    const auto plain = add("EGB_Budynek", "B1");
    const auto hashed = add("EGB_Budynek", "B2");
    const auto twice = add("EGB_Budynek", "B3");
    const std::string code = "<egb:kodObiektu>EGBU</egb:kodObiektu>";
    EXPECT_EQ(run(presentation("egb", "B1", code) + presentation("egb", "#B2", code) +
                  presentation("egb", "##B3", code) + presentation("egb", "", code) +
                  presentation("egb", "NIEMA", code)),
              counts(5, 0));
    EXPECT_EQ(plain->get_field("gml_pg_code"), Value("EGBU"));
    EXPECT_EQ(hashed->get_field("gml_pg_code"), Value("EGBU"));
    EXPECT_FALSE(twice->has_field("gml_pg_code"));
}

// The summary reads 0 and 0 although both owners are changed, so zero counts do not mean that no
// presentation was applied. The label's rotation is negated on this route too: 0.5 arrives as
// -0.5.
TEST_F(presentations,
       utility_and_topographic_presentations_reach_their_owners_through_the_host_service) {
    const auto device = add("GES_UrzadzeniaSiecWodociagowa", "U1");
    const auto fence = add("OT_Ogrodzenia", "O1");
    const std::string label = R"(<ges:kodObiektu>SUWZ</ges:kodObiektu><ges:etykieta><ges:Etykieta>
        <ges:tekst>Z</ges:tekst>
        <ges:geometria><gml:Point><gml:pos>1.125 2.5</gml:pos></gml:Point></ges:geometria>
        <ges:katObrotu>0.5</ges:katObrotu></ges:Etykieta></ges:etykieta>)";
    const std::string ot_label = R"(<ot:etykieta><ot:Etykieta><ot:tekst>o</ot:tekst>
        <ot:geometria><gml:Point><gml:pos>3 4</gml:pos></gml:Point></ot:geometria></ot:Etykieta></ot:etykieta>)";
    // This pass itself counts neither.
    EXPECT_EQ(run(presentation("ges", "U1", label) + presentation("ot", "O1", ot_label)),
              counts(0, 0));
    EXPECT_EQ(device->get_field("gml_pg_code"), Value("SUWZ"));
    EXPECT_EQ(device->get_field("label_text"), Value("Z"));
    EXPECT_EQ(device->get_field("label_position"), point_to_value({1.125, 2.5}));
    EXPECT_EQ(device->get_field("label_rotation"), Value(-0.5));
    EXPECT_EQ(fence->get_field("label_text"), Value("o"));
    EXPECT_EQ(fence->get_field("source_pg_has_etykieta"), Value(true));
}

// Two presentations of one owner complement each other. The first gives the code EGPG, and its
// rotation "x" is skipped as unreadable; the second cannot replace the code but still supplies the
// rotation 0.25. With no label in either, nothing is linked and the label flag stays unset.
TEST_F(presentations, a_presentation_without_a_label_gives_code_and_rotation_only) {
    const auto owner = add("EGB_PunktGraniczny", "P1");
    EXPECT_EQ(
        run(presentation("egb", "P1",
                         "<egb:kodObiektu>EGPG</egb:kodObiektu><egb:katObrotu>x</egb:katObrotu>") +
            presentation(
                "egb", "P1",
                "<egb:kodObiektu>EGPX</egb:kodObiektu><egb:katObrotu>0.25</egb:katObrotu>")),
        counts(2, 0));
    EXPECT_EQ(owner->get_field("gml_pg_code"), Value("EGPG"));
    EXPECT_EQ(owner->attributes["symbol_rotation"], Value(0.25));
    EXPECT_FALSE(owner->has_field("source_pg_has_etykieta"));
}

// Text, scale and reference code are taken before the position is looked for and stay on the
// owner. The missing geometria then ends the label.
TEST_F(presentations, a_label_without_position_is_applied_in_part_and_not_linked) {
    const auto owner = add("EGB_Dzialka", "D1");
    EXPECT_EQ(run(presentation("egb", "D1", R"(<egb:etykieta><egb:Etykieta>
        <egb:tekst>7</egb:tekst><egb:parametrPrzeskalowania>1.2</egb:parametrPrzeskalowania>
        <egb:pozycjaReferencyjna>3</egb:pozycjaReferencyjna>
        <egb:odnosnik><gml:Point><gml:pos>1 2</gml:pos></gml:Point></egb:odnosnik>
        <egb:katObrotu>1</egb:katObrotu><egb:justyfikacja>2</egb:justyfikacja>
        </egb:Etykieta></egb:etykieta>)")),
              counts(1, 0));
    EXPECT_EQ(owner->get_field("source_pg_has_etykieta"), Value(true));
    EXPECT_EQ(owner->get_field("label_text"), Value("7"));
    EXPECT_EQ(owner->get_field("label_scale"), Value(1.2));
    EXPECT_EQ(owner->get_field("label_reference_code"), Value(3));
    // The last three are present in the markup with readable values, yet they are not taken,
    // because their steps come after the position.
    for (const char* name :
         {"label_position", "label_reference_position", "label_rotation", "label_justification"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(owner->has_field(name));
    }
}

// Each number fails alone: "5.0" is refused as a reference code, which must be a whole number,
// "duzo" as a scale, blanks as a rotation and "lewo" as a justification. The position is readable,
// so the presentation still counts as linked.
TEST_F(presentations, unreadable_numbers_skip_only_their_own_step) {
    const auto owner = add("EGB_Dzialka", "D1");
    EXPECT_EQ(
        run(presentation("egb", "D1", R"(<gml:name>nazwa</gml:name><egb:etykieta><egb:Etykieta>
        <egb:tekst>  </egb:tekst><egb:pozycjaReferencyjna>5.0</egb:pozycjaReferencyjna>
        <egb:parametrPrzeskalowania>duzo</egb:parametrPrzeskalowania>
        <egb:geometria><gml:Point><gml:pos>1 2</gml:pos></gml:Point></egb:geometria>
        <egb:katObrotu>   </egb:katObrotu><egb:justyfikacja>lewo</egb:justyfikacja>
        </egb:Etykieta></egb:etykieta>)")),
        counts(1, 1));
    // A blank text falls back to the presentation's gml:name.
    EXPECT_EQ(owner->get_field("label_text"), Value("nazwa"));
    EXPECT_EQ(owner->get_field("label_position"), point_to_value({1, 2}));
    for (const char* name :
         {"label_reference_code", "label_scale", "label_rotation", "label_justification"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(owner->has_field(name));
    }
}

TEST_F(presentations, a_rotation_that_is_no_finite_number_is_skipped_with_a_warning) {
    for (const std::string text : {"NaN", "INF", "-Infinity", "nan"}) {
        SCOPED_TRACE(text);
        // Each text starts with one fresh D1, so that nothing stored in an earlier round can
        // affect the checks.
        importer.objects.clear();
        const auto owner = add("EGB_Dzialka", "D1");
        const std::string warning =
            "[ROR IZU] PrezentacjaGraficzna obiektu " + owner->object_type + " D1: ";
        // The symbol's warning comes first, then the label's, then the counts. Both quote the text
        // in its own spelling but trimmed, as the blanks around the label's value do not appear in
        // the message. Skipping the rotations does not cost the link.
        EXPECT_EQ(run(presentation("egb", "D1",
                                   "<egb:katObrotu>" + text +
                                       "</egb:katObrotu>"
                                       R"(
        <egb:etykieta><egb:Etykieta><egb:tekst>12/3</egb:tekst>
        <egb:geometria><gml:Point><gml:pos>1 2</gml:pos></gml:Point></egb:geometria>
        <egb:katObrotu> )" + text + R"( </egb:katObrotu><egb:justyfikacja>7</egb:justyfikacja>
        </egb:Etykieta></egb:etykieta>)")),
                  warning + "katObrotu '" + text +
                      "' nie jest skończoną liczbą - pominięto obrót\n" + warning +
                      "etykieta/katObrotu '" + text +
                      "' nie jest skończoną liczbą - pominięto obrót\n" + counts(1, 1));
        // The attributes are a Value that need not be a map, so the kind is tested before the key
        // is looked up.
        EXPECT_FALSE(owner->attributes.is_map() && owner->attributes.contains("symbol_rotation"));
        EXPECT_FALSE(owner->has_field("label_rotation"));
        // The steps after the rotations are taken.
        EXPECT_EQ(owner->get_field("label_justification"), Value(7));
    }
}

// The label elements and odnosnik sit in a foreign namespace while tekst and geometria keep the
// usual one, so both kinds of lookup meet in one label.
TEST_F(presentations, a_label_in_another_namespace_is_found_by_local_name) {
    const auto owner = add("EGB_Dzialka", "D1");
    EXPECT_EQ(run(presentation("egb", "D1", R"(<x:etykieta xmlns:x="urn:x"><x:Etykieta>
        <egb:tekst>obcy</egb:tekst>
        <egb:geometria><gml:Point><gml:pos>1 2</gml:pos></gml:Point></egb:geometria>
        <x:odnosnik><gml:Point><gml:pos>3 4</gml:pos></gml:Point></x:odnosnik>
        </x:Etykieta></x:etykieta>)")),
              counts(1, 1));
    EXPECT_EQ(owner->get_field("label_text"), Value("obcy"));
    EXPECT_EQ(owner->get_field("label_reference_position"), point_to_value({3, 4}));
}

TEST_F(presentations, later_presentations_override_label_values_but_not_the_first_code) {
    const auto point = add("OS_PunktOsnowyPoziomej", "O1");
    const auto later_owner = add("EGB_Dzialka", "O1");
    // Builds the inner markup of a control point presentation with a code and a positioned label;
    // only the code and the text vary.
    const auto first = [](const char* code, const char* text) {
        return std::string("<os:kodObiektu>") + code +
               "</os:kodObiektu><os:etykieta><os:Etykieta><os:tekst>" + text +
               "</os:tekst><os:geometria><gml:Point><gml:pos>1 "
               "2</gml:pos></gml:Point></os:geometria>"
               "</os:Etykieta></os:etykieta>";
    };
    // Of two records with one gml:id the later owns the presentations.
    EXPECT_EQ(run(presentation("os", "O1", first("ospb", "a")) +
                  presentation("os", "O1", first("Ospf", "b"))),
              counts(2, 2));
    // The earlier record with the same id gets nothing at all, not even the code of the first
    // presentation.
    EXPECT_FALSE(point->has_field("gml_pg_code"));
    EXPECT_EQ(later_owner->get_field("gml_pg_code"), Value("ospb"));
    EXPECT_EQ(later_owner->get_field("label_text"), Value("b"));

    // With the control point alone in the list, the same two presentations now reach it and show
    // how its own code is handled.
    importer.objects = {point};
    run(presentation("os", "O1", first("ospb", "a")) +
        presentation("os", "O1", first("Ospf", "b")));
    // The presentation code keeps the first value as written, "ospb". The control point's own code
    // follows the last presentation in capitals, so "Ospf" ends as OSPF in the member, the field
    // and the attribute.
    EXPECT_EQ(point->get_field("gml_pg_code"), Value("ospb"));
    EXPECT_EQ(point->gml_code, "OSPF");
    EXPECT_EQ(point->get_field("kod_obiektu"), Value("OSPF"));
    EXPECT_EQ(point->attributes["kod_obiektu"], Value("OSPF"));
}

// The os presentation stands first in the document, and a later label overrides an earlier one. In
// document order "egb" would therefore win; the expected "os" shows that the egb presentations are
// applied first.
TEST_F(presentations, egib_presentations_are_applied_before_control_point_presentations) {
    const auto owner = add("EGB_Dzialka", "D1");
    const std::string os = R"(<os:etykieta><os:Etykieta><os:tekst>os</os:tekst>
        <os:geometria><gml:Point><gml:pos>1 2</gml:pos></gml:Point></os:geometria></os:Etykieta></os:etykieta>)";
    const std::string egb = R"(<egb:etykieta><egb:Etykieta><egb:tekst>egb</egb:tekst>
        <egb:geometria><gml:Point><gml:pos>1 2</gml:pos></gml:Point></egb:geometria></egb:Etykieta></egb:etykieta>)";
    EXPECT_EQ(run(presentation("os", "D1", os) + presentation("egb", "D1", egb)), counts(2, 2));
    EXPECT_EQ(owner->get_field("label_text"), Value("os"));
}

TEST_F(presentations, a_failing_presentation_keeps_what_it_wrote_and_leaves_no_message) {
    const auto owner = add("EGB_Dzialka", "D1");
    const auto next = add("EGB_Dzialka", "D2");
    // A text in place of the map makes the first step that stores an attribute fail.
    owner->attributes = Value("zepsute");
    EXPECT_EQ(
        run(presentation("egb", "D1",
                         std::string(kFullLabel.substr(0, kFullLabel.find("<egb:katObrotu>"))) +
                             std::string(kFullLabel.substr(kFullLabel.find("<egb:etykieta>")))) +
            presentation("egb", "D2", kFullLabel)),
        counts(2, 1));
    // The failure is not recorded, and the failed presentation counts as found but not linked.
    // What was written before it stays, and the next presentation is still applied to its end.
    EXPECT_TRUE(importer.errors.empty());
    EXPECT_EQ(owner->get_field("gml_pg_code"), Value("EGDE"));
    EXPECT_EQ(owner->get_field("label_text"), Value("12/3"));
    EXPECT_FALSE(owner->has_field("label_position"));
    EXPECT_EQ(next->get_field("label_justification"), Value(7));
}

TEST_F(presentations, a_missing_host_service_ends_the_pass) {
    plugin::Registry::instance().remove(host::graphic_annotations::MODULE_NAME);
    // Parsing happens outside the checked call, so only the pass itself can supply the expected
    // ImportError. The collection is empty: the service is required even with nothing to apply.
    const auto document =
        xml::parse(testing::collection(""), host::guarded_markup::safe_xml_parser());
    EXPECT_THROW(registered_pass(ReaderPass::prezentacja_graficzna)(importer, document.root()),
                 ImportError);
}

TEST_F(presentations, devices_without_a_kind_take_the_fourth_letter_of_their_code) {
    struct Case {
        const char* code;
        Value kind;
        Value expected;
    };
    // An expected none means that the kind stays as it was. SUKS gives "s" and SUWZx gives "z",
    // the fourth letter in lower case, with an empty kind treated like a missing one. SUK is too
    // short, EGKS gives nothing despite its four letters, and an existing "w" is kept.
    const Case cases[] = {
        {"SUKS", Value(), Value("s")}, {"SUWZx", Value(""), Value("z")}, {"SUK", Value(), Value()},
        {"EGKS", Value(), Value()},    {"SUKS", Value("w"), Value("w")},
    };
    int filled = 0;
    for (const auto& c : cases) {
        const auto device = add("GES_UrzadzeniaSiecKanalizacyjna", "");
        device->set_field("gml_pg_code", Value(c.code));
        device->set_field("rodzaj_urzadzenia", c.kind);
        // Counts just the cases whose kind changes; here SUKS and SUWZx, so 2.
        filled += (c.expected.is_none() || c.expected == c.kind) ? 0 : 1;
    }
    // Carries a code that would yield a kind, but is no device. It is added after the cases so
    // that objects[i] still belongs to cases[i].
    const auto conduit = add("GES_PrzewodKanalizacyjny", "");
    conduit->set_field("gml_pg_code", Value("SUKS"));
    EXPECT_EQ(fill(), "[ROR IZU] Uzupelniono rodzaj_urzadzenia z kodObiektu PG: " +
                          std::to_string(filled) + " obiektow\n");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].code);
        EXPECT_EQ(importer.objects[i]->get_field("rodzaj_urzadzenia"),
                  cases[i].expected.is_none() ? cases[i].kind : cases[i].expected);
    }
    EXPECT_FALSE(conduit->has_field("rodzaj_urzadzenia"));

    // Without records this pass prints nothing, whereas the presentation pass prints its zero
    // counts.
    importer.objects.clear();
    EXPECT_EQ(fill(), "");
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
