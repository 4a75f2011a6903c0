// What a split child takes over from its parents: the land-register number,
// the JRG2 unit, the location and the addresses, with and without the user's
// choices, and the seven messages of the cases the export cannot settle.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// These tests build one new parcel and its deleted parents by hand, pass them to
// inherit_missing_egib_child_values and compare the child's attribute map and the collected
// messages with what is expected. The small builders in the unnamed namespace fix the child's
// identifier, which the expected messages repeat, and put a parent's register values and current
// values into separate maps. Three tests walk tables of cases, one each for the land-register
// number, for the JRG2 unit with the location, and for the addresses. The remaining tests cover a
// missing parent, the copying of maps, the permission to write no JRG2, several conflicts at once
// and explicit "no choice" markers.
class split_children : public ModuleTest {};

using Texts = std::vector<std::string>;

// Keeps order and repeats as given, because some cases depend on both: refs({"#y", "#a1", "#x",
// "#y"}) must reach the call with its second "#y" still in it.
Value refs(const Texts& items) {
    kal::ValueList list;
    for (const auto& item : items) {
        list.push_back(Value(item));
    }
    return Value::list(std::move(list));
}

/// A new parcel "1/1" with its current attributes only.
EntityPtr child_with(Value attrs = Value::map()) {
    auto child = egib("EGDE", "", "new", rect_xy(0, 0, 10, 10));
    // Replaces any identifier the caller put in attrs. The expected messages begin with this same
    // "1/1" through kPrefix, so the two must change together.
    attrs.set("identyfikator_dzialki", Value("1/1"));
    child->gml_attributes = attrs;
    // With no register attributes on the child, whatever counts as its own value can come only
    // from the current map set above.
    child->gml_original_attributes = Value();
    return child;
}

/// A deleted parent with its register attributes and its current ones.
EntityPtr parent_with(const std::string& local_id, Value source, Value current = Value::map()) {
    auto parent = egib("EGDE", local_id, "deleted", rect_xy(0, 0, 10, 10));
    // Tests rely on this split: the number table expects a filled register value to win over the
    // current one, so swapping the two maps would turn "A" into "B" in its first row.
    parent->gml_original_attributes = std::move(source);
    parent->gml_attributes = std::move(current);
    return parent;
}

// Has to stay above the messages. Namespace-scope objects of one source file are initialised in
// order of definition, so a message placed before it would be built from a string that does not
// exist yet.
const std::string kPrefix = "EGIB: dzialka 1/1";
// Expected when the chosen number is neither a parent's nor the child's own, for example "D" with
// parents "A" and "B" and own "C".
const std::string kMessage1 =
    kPrefix +
    " ma numer KW spoza dzialek rodzicielskich i wartosci zapisanej na dzialce wynikowej.";
// Expected only when the choice is left open and the child has no number of its own; an own "C"
// settles parents "A" and "B" without a message.
const std::string kMessage2 =
    kPrefix + " ma rodzicow z roznymi numerami KW; wymagany jest jawny wybor KW albo opcji bez KW.";
// Counts distinct hrefs after trimming: "#J1" with "#J2" gives this message, while "#J2" with "
// #J2 " counts as one relation and is accepted.
const std::string kMessage3 = kPrefix + " wymaga wyboru dokladnie jednej relacji JRG2.";
const std::string kMessage4 = kPrefix + " ma przypisanie JRG2 spoza dzialek rodzicielskich.";
const std::string kMessage5Jrg2 =
    kPrefix +
    " ma rodzicow z roznymi relacjami JRG2; eksport nie moze wybrac relacji automatycznie.";
// The location has no matching user choice in these tests, so this message appears even when the
// other values are chosen.
const std::string kMessage5Location =
    kPrefix + " ma rodzicow z roznymi relacjami lokalizacjaDzialki; eksport nie moze wybrac "
              "relacji automatycznie.";
// Addresses are compared as whole sets, and a parent without any counts as an empty set: {"#a1"}
// against nothing is already a conflict. JRG2 differs here, as a parent without a unit does not
// dispute the other's.
const std::string kMessage7 = kPrefix + " powstala z dzialek o roznych adresach; wymagany jest "
                                        "jawny wybor adresu albo opcji bez adresu.";

} // namespace

TEST_F(split_children, without_parents_the_child_is_left_exactly_as_it_was) {
    auto child = child_with();
    // The address of the map's storage is compared afterwards, which is stricter than equal
    // contents: even an identical copy put in its place would fail.
    const void* before = child->gml_attributes.payload_address();
    std::vector<std::string> errors;
    // A number is chosen here on purpose: without parents the choice is neither applied nor
    // reported as coming from outside.
    dpd::inherit_missing_egib_child_values(*child, {},
                                           {.kw_assignment = Value("KW/9"), .errors = &errors});
    // A list holding nothing but a null parent must behave like the empty list above.
    dpd::inherit_missing_egib_child_values(*child, {nullptr}, {.errors = &errors});
    EXPECT_EQ(child->gml_attributes.payload_address(), before);
    EXPECT_FALSE(child->gml_attributes.contains("numer_kw"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(split_children, the_child_map_is_a_fresh_copy_and_the_parents_are_not_changed) {
    auto child = child_with();
    auto holder = child_with();
    // Both entities now start from the same map value. If the call wrote into shared storage
    // instead of a fresh map, the inherited number would show up on holder too.
    holder->gml_attributes = child->gml_attributes;
    auto parent =
        parent_with("p", Value::map({{"numer_kw", Value("KW/1")}, {"jrg2_ref", Value("#J")}}));
    const Value parent_source = parent->gml_original_attributes;
    const Value parent_current = parent->gml_attributes;
    dpd::inherit_missing_egib_child_values(*child, {parent});
    EXPECT_EQ(child->gml_attributes["numer_kw"], Value("KW/1"));
    EXPECT_EQ(child->gml_attributes["jrg2_ref"], Value("#J"));
    EXPECT_FALSE(holder->gml_attributes.contains("numer_kw"));
    EXPECT_EQ(parent->gml_original_attributes, parent_source);
    EXPECT_EQ(parent->gml_attributes, parent_current);
    // A child without any map gets one.
    auto bare = child_with();
    // Drops the identifier along with the map, so the call must create a map before it can store
    // the inherited number.
    bare->gml_attributes = Value();
    dpd::inherit_missing_egib_child_values(*bare, {parent});
    EXPECT_EQ(bare->gml_attributes["numer_kw"], Value("KW/1"));
}

TEST_F(split_children, land_register_number_from_parents_or_choice) {
    // A marker of its own is needed because a Value holding nothing is itself a choice: the row
    // "no value as choice clears" passes one and expects an empty number, not inheritance.
    const Value missing = Value::opaque("brak", nullptr); // stands for "no choice" in the table
    struct Case {
        const char* name;
        std::vector<std::pair<Value, Value>> parents; // (source numer_kw, current numer_kw)
        Value own;                                    // the child's own numer_kw (none: absent)
        Value choice;                                 // `missing`: no choice given
        // An empty string is not the same as nullopt: "" means the key is present with empty text,
        // the result of choosing no number.
        std::optional<std::string> expected;          // nullopt: key absent
        std::string message;
    };
    const Value none;
    // Values are trimmed, so " A " is inherited as "A", and a blank register value falls through
    // to the current one, so "" with "B" gives "B". A choice may name a parent's number or the
    // child's own: with parents "A" and "B" and own "C", choosing "C" or " B " is accepted. A
    // refused "D" leaves "C" in place, or leaves the key absent if the child had none.
    const std::vector<Case> cases = {
        {"source wins over current", {{Value(" A "), Value("B")}}, none, missing, "A", ""},
        {"current when no source", {{Value(""), Value("B")}}, none, missing, "B", ""},
        {"two parents agree", {{Value("A"), none}, {Value("A"), none}}, none, missing, "A", ""},
        {"two parents differ",
         {{Value("A"), none}, {Value("B"), none}},
         none,
         missing,
         std::nullopt,
         kMessage2},
        {"no parent has one",
         {{none, none}, {Value(""), Value("  ")}},
         none,
         missing,
         std::nullopt,
         ""},
        {"own number stays",
         {{Value("A"), none}, {Value("B"), none}},
         Value("C"),
         missing,
         "C",
         ""},
        {"own number chosen",
         {{Value("A"), none}, {Value("B"), none}},
         Value("C"),
         Value("C"),
         "C",
         ""},
        {"choice outside",
         {{Value("A"), none}, {Value("B"), none}},
         Value("C"),
         Value("D"),
         "C",
         kMessage1},
        {"choice outside, no own", {{Value("A"), none}}, none, Value("D"), std::nullopt, kMessage1},
        {"empty choice clears",
         {{Value("A"), none}, {Value("B"), none}},
         Value("C"),
         Value(""),
         "",
         ""},
        {"no value as choice clears", {{Value("A"), none}}, Value("C"), none, "", ""},
        {"parent choice replaces own",
         {{Value("A"), none}, {Value("B"), none}},
         Value("C"),
         Value(" B "),
         "B",
         ""},
        {"a current parent number is offered",
         {{Value(""), Value("B")}},
         none,
         Value("B"),
         "B",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value attrs = Value::map();
        // An absent value must leave the key out altogether, since the check for a missing result
        // asks whether the map contains the key.
        if (!c.own.is_none()) {
            attrs.set("numer_kw", c.own);
        }
        auto child = child_with(attrs);
        EntityList parents;
        int n = 0;
        for (const auto& [source, current] : c.parents) {
            Value s = Value::map();
            Value k = Value::map();
            if (!source.is_none()) {
                s.set("numer_kw", source);
            }
            if (!current.is_none()) {
                k.set("numer_kw", current);
            }
            parents.push_back(parent_with("p" + std::to_string(++n), s, k));
        }
        std::vector<std::string> errors;
        dpd::ChildChoices choices{.errors = &errors};
        // For rows without a choice the field keeps its default, so these rows also test that the
        // default means "inherit from the parents".
        if (!(c.choice == missing)) {
            choices.kw_assignment = c.choice;
        }
        dpd::inherit_missing_egib_child_values(*child, parents, choices);
        if (c.expected) {
            EXPECT_EQ(child->gml_attributes.get_or("numer_kw"), Value(*c.expected));
        } else {
            EXPECT_FALSE(child->gml_attributes.contains("numer_kw"));
        }
        // Compares the whole list, so a second or unexpected message fails the row as well; an
        // empty text in the table stands for no message at all.
        EXPECT_EQ(errors, c.message.empty() ? Texts{} : Texts{c.message});
    }
}

TEST_F(split_children, jrg2_and_location_from_parents_or_choice) {
    const Value missing = Value::opaque("brak", nullptr);
    struct Case {
        const char* name;
        std::vector<Value> parents; // parent source maps
        Value own;                  // child's current map entries
        Value choice;               // `missing`: no JRG2 choice
        Value expected_jrg2;        // none: key absent
        Value expected_location;    // none: key absent
        bool allow_empty;
        Texts messages;
    };
    const Value none;
    // The parent maps mix the two spellings of each key, and l2 also wraps its href in a list, so
    // the rows that compare j1 with j2 or l1 with l2 show that all forms are read as the same
    // relation.
    const Value j1 = Value::map({{"jrg2_ref", Value("#J1")}});
    const Value j2 = Value::map({{"JRG2", Value("#J2")}}); // the GML element name is read too
    const Value l1 = Value::map({{"lokalizacja_dzialki_ref", Value("#L1")}});
    const Value l2 = Value::map({{"lokalizacjaDzialki", refs({"#L2"})}});
    const Value j1l1 =
        Value::map({{"jrg2_ref", Value("#J1")}, {"lokalizacja_dzialki_ref", Value("#L1")}});
    const Value empty = Value::map();
    // An empty text, an empty list and no value all mean "no unit": each stores "" and sets the
    // permission flag. In the row with "#OWN" the child's relation sits under "JRG2", which blocks
    // both inheritance and the outside choice "#X" without a message, and nothing is copied to
    // "jrg2_ref". Where the locations differ, no parent has a unit, so even "#J1" counts as
    // outside; the JRG2 message comes before the location one.
    const std::vector<Case> cases = {
        {"one parent", {j1l1}, empty, missing, Value("#J1"), Value("#L1"), false, {}},
        {"union with a parent without", {j1, empty}, empty, missing, Value("#J1"), none, false, {}},
        {"parents differ", {j1, j2}, empty, missing, none, none, false, {kMessage5Jrg2}},
        {"locations differ, never chosen",
         {l1, l2},
         empty,
         Value("#J1"),
         none,
         none,
         false,
         {kMessage4, kMessage5Location}},
        {"own relation kept whatever the choice",
         {j1, j2},
         Value::map({{"JRG2", Value("#OWN")}}),
         Value("#X"),
         none,
         none,
         false,
         {}},
        {"empty choice", {j1, j2}, empty, Value(""), Value(""), none, true, {}},
        {"empty list choice", {j1}, empty, Value::list(), Value(""), none, true, {}},
        {"no value as choice", {j1}, empty, none, Value(""), none, true, {}},
        {"two hrefs chosen", {j1, j2}, empty, refs({"#J1", "#J2"}), none, none, false, {kMessage3}},
        {"repeated href counts once",
         {j1, j2},
         empty,
         refs({"#J2", " #J2 "}),
         Value("#J2"),
         none,
         false,
         {}},
        {"choice outside", {j1, j2}, empty, Value("#X"), none, none, false, {kMessage4}},
        {"choice among the offered",
         {j1, j2},
         empty,
         Value(" #J2 "),
         Value("#J2"),
         none,
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = child_with(c.own);
        EntityList parents;
        int n = 0;
        for (const auto& source : c.parents) {
            parents.push_back(parent_with("p" + std::to_string(++n), source));
        }
        std::vector<std::string> errors;
        dpd::ChildChoices choices{.errors = &errors};
        if (!(c.choice == missing)) {
            choices.jrg2_assignment = c.choice;
        }
        dpd::inherit_missing_egib_child_values(*child, parents, choices);
        const Value& attrs = child->gml_attributes;
        // An absent key reads as no value here, so the table can tell "nothing written" from the
        // empty text that a choice of no unit writes.
        EXPECT_EQ(attrs.get_or("jrg2_ref"), c.expected_jrg2);
        EXPECT_EQ(attrs.get_or("lokalizacja_dzialki_ref"), c.expected_location);
        // The flag is expected to be either true or absent; a stored false would fail.
        EXPECT_EQ(attrs.get_or("_egib_allow_empty_jrg2"), c.allow_empty ? Value(true) : Value());
        EXPECT_EQ(errors, c.messages);
    }
}

TEST_F(split_children, a_chosen_jrg2_clears_the_permission_to_write_none) {
    auto child = child_with(Value::map({{"_egib_allow_empty_jrg2", Value(true)}}));
    auto parent = parent_with("p", Value::map({{"jrg2_ref", Value("#J1")}}));
    // The one-element list must be stored as plain text "#J1". A real unit contradicts the earlier
    // permission to write none, so the flag has to go.
    dpd::inherit_missing_egib_child_values(*child, {parent}, {.jrg2_assignment = refs({"#J1"})});
    EXPECT_EQ(child->gml_attributes["jrg2_ref"], Value("#J1"));
    EXPECT_FALSE(child->gml_attributes.contains("_egib_allow_empty_jrg2"));
    // Inherited without a choice, the permission stays as it was.
    auto other = child_with(Value::map({{"_egib_allow_empty_jrg2", Value(true)}}));
    dpd::inherit_missing_egib_child_values(*other, {parent});
    EXPECT_EQ(other->gml_attributes["jrg2_ref"], Value("#J1"));
    EXPECT_EQ(other->gml_attributes["_egib_allow_empty_jrg2"], Value(true));
}

TEST_F(split_children, addresses_from_parents_or_choice) {
    const Value missing = Value::opaque("brak", nullptr);
    struct Case {
        const char* name;
        // A parent without the key and a parent with an empty list are both used in one row, which
        // expects them to agree on having no address.
        std::vector<Value> parents; // parent source address lists (none: no key)
        Value own;
        Value choice;
        Value expected; // none: key absent
        Texts messages;
    };
    const Value none;
    // Agreement ignores order, and the result is not simply the first parent's list: {"#a2",
    // "#a1"} comes out as "#a1", "#a2". A choice does keep its own order, trimmed. One outside
    // address refuses the whole choice, and the message names each outsider once in order of
    // appearance: "#y", "#a1", "#x", "#y" gives "#y, #x". When no parent has an address, an empty
    // list is written instead of leaving the key out.
    const std::vector<Case> cases = {
        {"same set in two orders",
         {refs({"#a2", "#a1"}), refs({"#a1", "#a2"})},
         none,
         missing,
         refs({"#a1", "#a2"}),
         {}},
        {"one address, one parent without",
         {refs({"#a1"}), none},
         none,
         missing,
         none,
         {kMessage7}},
        {"no parent has an address", {none, refs({})}, none, missing, refs({}), {}},
        {"sets differ", {refs({"#a1"}), refs({"#a1", "#a2"})}, none, missing, none, {kMessage7}},
        {"choice with one outside",
         {refs({"#a1"}), refs({"#a2"})},
         none,
         refs({"#a1", "#x"}),
         none,
         {kPrefix + " ma przypisanie adresu spoza dzialek rodzicielskich: #x."}},
        {"choice with two outside",
         {refs({"#a1"})},
         none,
         refs({"#y", "#a1", "#x", "#y"}),
         none,
         {kPrefix + " ma przypisanie adresu spoza dzialek rodzicielskich: #y, #x."}},
        {"choice kept in its order",
         {refs({"#a1"}), refs({"#a2"})},
         none,
         refs({"#a2", " #a1"}),
         refs({"#a2", "#a1"}),
         {}},
        {"single text choice",
         {refs({"#a1"}), refs({"#a2"})},
         none,
         Value("#a2"),
         refs({"#a2"}),
         {}},
        {"empty choice", {refs({"#a1"}), refs({"#a2"})}, none, refs({}), refs({}), {}},
        {"no value as choice", {refs({"#a1"}), refs({"#a2"})}, none, none, refs({}), {}},
        {"own addresses kept",
         {refs({"#a1"}), refs({"#a2"})},
         Value("#own"),
         refs({"#x"}),
         none,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value own = Value::map();
        if (!c.own.is_none()) {
            // The own address goes under the GML element name while the result is read from
            // "adres_dzialki_refs"; that is why the row with "#own" expects no value there
            // although the address is kept.
            own.set("adresDzialki", c.own);
        }
        auto child = child_with(own);
        EntityList parents;
        int n = 0;
        for (const auto& list : c.parents) {
            Value source = Value::map();
            if (!list.is_none()) {
                source.set("adres_dzialki_refs", list);
            }
            parents.push_back(parent_with("p" + std::to_string(++n), source));
        }
        std::vector<std::string> errors;
        dpd::ChildChoices choices{.errors = &errors};
        if (!(c.choice == missing)) {
            choices.address_assignment = c.choice;
        }
        dpd::inherit_missing_egib_child_values(*child, parents, choices);
        EXPECT_EQ(child->gml_attributes.get_or("adres_dzialki_refs"), c.expected);
        EXPECT_EQ(errors, c.messages);
    }
}

TEST_F(split_children, every_conflict_at_once_in_order_and_silent_without_a_list) {
    auto a = parent_with("a", Value::map({{"numer_kw", Value("A")},
                                          {"jrg2_ref", Value("#J1")},
                                          {"lokalizacja_dzialki_ref", Value("#L1")},
                                          {"adres_dzialki_refs", refs({"#a1"})}}));
    auto b = parent_with("b", Value::map({{"numer_kw", Value("B")},
                                          {"jrg2_ref", Value("#J2")},
                                          {"lokalizacja_dzialki_ref", Value("#L2")},
                                          {"adres_dzialki_refs", refs({"#a2"})}}));
    auto child = child_with();
    std::vector<std::string> errors;
    dpd::inherit_missing_egib_child_values(*child, {a, b}, {.errors = &errors});
    // One conflict does not stop the later checks. The order is fixed: number, JRG2, location,
    // addresses.
    EXPECT_EQ(errors, (Texts{kMessage2, kMessage5Jrg2, kMessage5Location, kMessage7}));
    // A disputed value must be left out entirely, not filled from the first parent or with an
    // empty text.
    for (const char* key :
         {"numer_kw", "jrg2_ref", "lokalizacja_dzialki_ref", "adres_dzialki_refs"}) {
        EXPECT_FALSE(child->gml_attributes.contains(key)) << key;
    }

    auto chosen = child_with();
    // The same list is reused and the call adds to it, so the messages of the first child have to
    // go before the exact comparison below.
    errors.clear();
    // Designated initialisers must follow the order in which the fields are declared. The messages
    // keep their own order all the same, with the number first although it is named after the
    // addresses here.
    dpd::inherit_missing_egib_child_values(*chosen, {a, b},
                                           {.address_assignment = refs({"#z"}),
                                            .jrg2_assignment = Value("#X"),
                                            .kw_assignment = Value("Z"),
                                            .errors = &errors});
    EXPECT_EQ(errors,
              (Texts{kMessage1, kMessage4, kMessage5Location,
                     kPrefix + " ma przypisanie adresu spoza dzialek rodzicielskich: #z."}));

    // Without a list nothing is reported and the disputed values stay as they were.
    auto silent = child_with(Value::map({{"numer_kw", Value("C")}}));
    // Both choices are refused, the first for naming two units and the second for a number from
    // outside. Leaving out the error list must change only the reporting, not what is written.
    dpd::inherit_missing_egib_child_values(
        *silent, {a, b}, {.jrg2_assignment = refs({"#J1", "#J2"}), .kw_assignment = Value("Z")});
    EXPECT_EQ(silent->gml_attributes["numer_kw"], Value("C"));
    // The permission flag is checked too: a refused JRG2 choice must not be taken for a choice of
    // no unit.
    for (const char* key :
         {"jrg2_ref", "lokalizacja_dzialki_ref", "adres_dzialki_refs", "_egib_allow_empty_jrg2"}) {
        EXPECT_FALSE(silent->gml_attributes.contains(key)) << key;
    }
}

TEST_F(split_children, the_markers_passed_explicitly_mean_no_choice) {
    const auto& t = dpd::tables();
    auto a = parent_with("a", Value::map({{"numer_kw", Value("A")},
                                          {"jrg2_ref", Value("#J1")},
                                          {"adres_dzialki_refs", refs({"#a1"})}}));
    auto child = child_with();
    std::vector<std::string> errors;
    // Callers may pass the markers on instead of leaving the fields out. A marker taken for a real
    // choice would clear the value or be reported as coming from outside; here the single parent's
    // values must be inherited without a message.
    dpd::inherit_missing_egib_child_values(*child, {a},
                                           {.address_assignment = t.ADDRESS_ASSIGNMENT_MISSING,
                                            .jrg2_assignment = t.JRG2_ASSIGNMENT_MISSING,
                                            .kw_assignment = t.KW_ASSIGNMENT_MISSING,
                                            .errors = &errors});
    EXPECT_EQ(child->gml_attributes["numer_kw"], Value("A"));
    EXPECT_EQ(child->gml_attributes["jrg2_ref"], Value("#J1"));
    EXPECT_EQ(child->gml_attributes["adres_dzialki_refs"], refs({"#a1"}));
    EXPECT_TRUE(errors.empty());
}
