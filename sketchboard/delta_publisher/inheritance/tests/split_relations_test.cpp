// Split relations between new parcels and the parcels they come from, with
// the user's choices looked up under the child's export key, and the version
// link of the EGiB objects built from the entities.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Checks how new parcels are linked to the parcels they come from, and how a GML object gets its
// reference to the basis of its version. Linking takes a named parent first and then deleted
// parcels by overlap, gives a child without a local id one, applies the user's choice or
// inheritance, and writes both sides of the relation. It returns a map from child id to main
// parent id. Since the entities are changed in place, results are read from the same pointers and
// a second call in a test meets the links of the first. The last tests build objects and compare
// the reference for each entity status.
class split_relations : public ModuleTest {};

using Texts = std::vector<std::string>;

// Keeps order and repeats, so comparing with it also checks the order of parents and children.
Value texts(const Texts& items) {
    kal::ValueList list;
    for (const auto& item : items) {
        list.push_back(Value(item));
    }
    return Value::list(std::move(list));
}

// The public id falls back to the local id, or to "nowa" when that is empty, because it then
// serves as the child's key and name in messages. An id given in attrs is kept.
EntityPtr parcel(const std::string& local_id, const std::string& status, PointList points,
                 Value attrs = Value::map()) {
    if (!attrs.contains("identyfikator_dzialki")) {
        attrs.set("identyfikator_dzialki", Value(local_id.empty() ? "nowa" : local_id));
    }
    return egib("EGDE", local_id, status, std::move(points), std::move(attrs));
}

/// A new parcel drawn from scratch: no lokalnyId, no version, no register copy.
EntityPtr drawn_child(const std::string& public_id, PointList points, Value attrs = Value::map()) {
    attrs.set("identyfikator_dzialki", Value(public_id));
    auto child = egib("EGDE", "", "new", std::move(points), attrs);
    // The register copy becomes none and the register outline is emptied, so linking has only the
    // drawn outline and the current attributes to work from.
    child->gml_original_attributes = Value();
    child->gml_original_points.clear();
    return child;
}

Value map_of(std::initializer_list<std::pair<std::string, Value>> items) {
    return Value::map(items);
}

} // namespace

TEST_F(split_relations, a_child_of_one_deleted_parcel_is_linked_on_both_sides) {
    auto parent =
        parcel("P", "deleted", rect_xy(0, 0, 10, 10), map_of({{"numer_kw", Value("KW/1")}}));
    // Differs from the version the fixture gives, so the value found on the child below can only
    // come from the parent.
    parent->gml_version_id = "2020-05-05T05:05:05";
    auto child = parcel("C", "new", rect_xy(0, 0, 5, 10));
    auto other = parcel("O", "from_gml", rect_xy(20, 0, 30, 10));
    std::vector<std::string> errors;
    // The unrelated parcel stands first in the list, which shows that position does not make a
    // parent.
    const Value linked =
        dpd::infer_egib_split_relations({other, parent, child}, Value(), Value(), Value(), &errors);
    // The result maps the child's local id to that of its main parent.
    EXPECT_EQ(linked, map_of({{"C", Value("P")}}));
    const Value& attrs = child->gml_attributes;
    EXPECT_EQ(attrs["dzialka_przed_podzialem_local_id"], Value("P"));
    EXPECT_EQ(attrs["dzialki_przed_podzialem_local_ids"], texts({"P"}));
    EXPECT_EQ(attrs["dzialka_przed_podzialem_przestrzen_nazw"], Value("PL.TEST.EGIB"));
    EXPECT_EQ(attrs["dzialka_przed_podzialem_wersja_id"], Value("2020-05-05T05:05:05"));
    EXPECT_EQ(attrs["numer_kw"], Value("KW/1"));
    EXPECT_EQ(parent->gml_attributes["dzialki_po_podziale_local_ids"], texts({"C"}));
    // The register copies and the unrelated parcel stay as they were.
    EXPECT_FALSE(parent->gml_original_attributes.contains("dzialki_po_podziale_local_ids"));
    EXPECT_FALSE(child->gml_original_attributes.contains("dzialka_przed_podzialem_local_id"));
    EXPECT_FALSE(other->gml_attributes.contains("dzialki_po_podziale_local_ids"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(split_relations, a_parent_without_namespace_or_version_gives_empty_texts) {
    auto parent = parcel("P", "deleted", rect_xy(0, 0, 10, 10));
    parent->gml_przestrzen_nazw.clear();
    parent->gml_version_id.clear();
    auto child = parcel("C", "", rect_xy(0, 0, 5, 10)); // an empty status counts as new
    // The choice maps and the error list may be left out. Missing identifiers of the parent are
    // written to the child as empty texts, not omitted.
    EXPECT_EQ(dpd::infer_egib_split_relations({parent, child}), map_of({{"C", Value("P")}}));
    EXPECT_EQ(child->gml_attributes["dzialka_przed_podzialem_przestrzen_nazw"], Value(""));
    EXPECT_EQ(child->gml_attributes["dzialka_przed_podzialem_wersja_id"], Value(""));
}

TEST_F(split_relations, a_drawn_child_gets_a_local_id_and_its_choices_by_the_key_it_had_before) {
    auto a = parcel("A", "deleted", rect_xy(0, 0, 10, 10), map_of({{"numer_kw", Value("KW/A")}}));
    auto b = parcel("B", "deleted", rect_xy(10, 0, 20, 10), map_of({{"numer_kw", Value("KW/B")}}));
    // The child spans 5 to 20, so it overlaps A by 5 x 10 = 50 and B by 10 x 10 = 100.
    auto child = drawn_child("7/1", rect_xy(5, 0, 20, 10));
    // The key has to be taken from the state before linking. Linking assigns a local id, after
    // which the child would no longer be known by its public id.
    ASSERT_EQ(dpd::non_survey_parcel_export_key(*child), "7/1");
    std::vector<std::string> errors;
    // The parents have different numbers and the choice settles it. The chosen number may come
    // from any parent, here from A, which is not the main one.
    const Value linked = dpd::infer_egib_split_relations({a, b, child}, Value(), Value(),
                                                         map_of({{"7/1", Value("KW/A")}}), &errors);
    EXPECT_TRUE(errors.empty());
    ASSERT_FALSE(child->gml_local_id.empty());
    EXPECT_EQ(linked,
              map_of({{child->gml_local_id, Value("B")}})); // the larger overlap is the main parent
    EXPECT_EQ(child->gml_attributes["dzialki_przed_podzialem_local_ids"], texts({"B", "A"}));
    EXPECT_EQ(child->gml_attributes["numer_kw"], Value("KW/A"));
    EXPECT_EQ(a->gml_attributes["dzialki_po_podziale_local_ids"], texts({child->gml_local_id}));

    // A child with identifiers is looked up by lokalnyId|wersjaId; a key present
    // with an empty value clears the number instead of inheriting one.
    auto known = parcel("K", "new", rect_xy(0, 0, 4, 10), map_of({{"numer_kw", Value("KW/OWN")}}));
    errors.clear();
    // Both forms of the key are in the map, but only the one with the version is used. The bare
    // "K" would have given "KW/A".
    dpd::infer_egib_split_relations(
        {a, known}, Value(), Value(),
        map_of({{"K|2024-01-01T10:00:00", Value("")}, {"K", Value("KW/A")}}), &errors);
    EXPECT_EQ(known->gml_attributes["numer_kw"], Value(""));
    EXPECT_TRUE(errors.empty());
    // Without the key the child inherits (here: keeps its own number).
    auto kept = parcel("K2", "new", rect_xy(0, 0, 4, 10), map_of({{"numer_kw", Value("KW/OWN")}}));
    // The map holds only the bare "K", which matches no key of this child, so no choice applies
    // and its own number wins over the parent's "KW/A".
    dpd::infer_egib_split_relations({a, kept}, Value(), Value(), map_of({{"K", Value("")}}),
                                    &errors);
    EXPECT_EQ(kept->gml_attributes["numer_kw"], Value("KW/OWN"));
}

TEST_F(split_relations, the_choice_maps_reach_jrg2_and_addresses_and_conflicts_are_collected) {
    auto a = parcel("A", "deleted", rect_xy(0, 0, 10, 10),
                    map_of({{"jrg2_ref", Value("#J1")}, {"adres_dzialki_refs", texts({"#a1"})}}));
    auto b = parcel("B", "deleted", rect_xy(10, 0, 20, 10),
                    map_of({{"jrg2_ref", Value("#J2")}, {"adres_dzialki_refs", texts({"#a2"})}}));
    // Each of the two children lies 5 x 5 = 25 in A and 25 in B, so both have two parents with
    // different units and addresses.
    auto first = drawn_child("1", rect_xy(5, 0, 15, 5));
    auto second = drawn_child("2", rect_xy(5, 5, 15, 10));
    std::vector<std::string> errors;
    // Only the first child has choices: an address offered by B, and no unit at all.
    dpd::infer_egib_split_relations({a, b, first, second}, map_of({{"1", texts({"#a2"})}}),
                                    map_of({{"1", Value("")}}), Value(), &errors);
    EXPECT_EQ(first->gml_attributes["adres_dzialki_refs"], texts({"#a2"}));
    EXPECT_EQ(first->gml_attributes["jrg2_ref"], Value(""));
    // The flag marks the empty unit as chosen, so it can be told from one that is merely missing.
    EXPECT_EQ(first->gml_attributes["_egib_allow_empty_jrg2"], Value(true));
    // The second child has no choice: both of its conflicts are reported, after the first child's.
    EXPECT_EQ(errors, (Texts{"EGIB: dzialka 2 ma rodzicow z roznymi relacjami JRG2; eksport nie "
                             "moze wybrac relacji automatycznie.",
                             "EGIB: dzialka 2 powstala z dzialek o roznych adresach; wymagany jest "
                             "jawny wybor adresu albo "
                             "opcji bez adresu."}));
    // The linking itself goes on for every child.
    EXPECT_EQ(a->gml_attributes["dzialki_po_podziale_local_ids"],
              texts({first->gml_local_id, second->gml_local_id}));
    // Without a list, the same conflicts pass silently.
    auto third = drawn_child("3", rect_xy(5, 2, 15, 8));
    // The third child also straddles both parents, with 5 x 6 = 30 in each. The unit stays unset
    // because none can be picked, yet the child is linked and gets its id.
    dpd::infer_egib_split_relations({a, b, third});
    EXPECT_FALSE(third->gml_attributes.contains("jrg2_ref"));
    EXPECT_FALSE(third->gml_local_id.empty());
}

TEST_F(split_relations, a_parcel_named_on_the_child_comes_first_even_when_not_deleted) {
    auto deleted = parcel("D", "deleted", rect_xy(0, 0, 10, 10));
    // This parcel lies 90 metres away from the deleted one and does not touch the child, so only
    // the name can make it a parent.
    auto modified =
        parcel("M", "modified", rect_xy(100, 0, 110, 10), map_of({{"numer_kw", Value("KW/M")}}));
    auto child = parcel("C", "new", rect_xy(0, 0, 5, 10),
                        map_of({{"dzialka_przed_podzialem_local_id", Value(" M ")}}));
    // The blanks around the name are ignored. The named parcel becomes the main parent, the
    // deleted one follows by overlap, and both get the link back to the child.
    EXPECT_EQ(dpd::infer_egib_split_relations({deleted, modified, child}),
              map_of({{"C", Value("M")}}));
    EXPECT_EQ(child->gml_attributes["dzialki_przed_podzialem_local_ids"], texts({"M", "D"}));
    EXPECT_EQ(modified->gml_attributes["dzialki_po_podziale_local_ids"], texts({"C"}));
    EXPECT_EQ(deleted->gml_attributes["dzialki_po_podziale_local_ids"], texts({"C"}));

    // Through the basis href: its next-to-last "_" part, when the local id key is empty.
    auto by_href = parcel("H", "new", rect_xy(0, 0, 5, 10),
                          map_of({{"dzialka_przed_podzialem_local_id", Value("")},
                                  {"podstawa_utworzenia_wersji_obiektu_ref",
                                   Value("#PL.TEST.EGIB_M_2020-01-01T00-00-00")}}));
    EXPECT_EQ(dpd::infer_egib_split_relations({deleted, modified, by_href}),
              map_of({{"H", Value("M")}}));
    // A named parcel that is not in the drawing adds nothing.
    auto unknown = parcel("U", "new", rect_xy(0, 0, 5, 10),
                          map_of({{"dzialka_przed_podzialem_local_id", Value("X")}}));
    // The unknown name leaves overlap as the only source, so the deleted parcel becomes the main
    // parent.
    EXPECT_EQ(dpd::infer_egib_split_relations({deleted, unknown}), map_of({{"U", Value("D")}}));
    EXPECT_EQ(unknown->gml_attributes["dzialki_przed_podzialem_local_ids"], texts({"D"}));
}

TEST_F(split_relations, the_named_parent_is_not_added_twice_but_an_equal_other_entity_is) {
    auto a = parcel("A", "deleted", rect_xy(0, 0, 10, 10));
    auto b = parcel("B", "deleted", rect_xy(10, 0, 20, 10));
    // The overlap is 8 x 10 = 80 with A and 100 with B, so by size alone B would lead. Naming A
    // puts it first, and the overlap search does not add it again.
    auto child = parcel("C", "new", rect_xy(2, 0, 20, 10),
                        map_of({{"dzialka_przed_podzialem_local_id", Value("A")}}));
    dpd::infer_egib_split_relations({a, b, child});
    EXPECT_EQ(child->gml_attributes["dzialki_przed_podzialem_local_ids"], texts({"A", "B"}));

    // The index keeps the last parcel of a lokalnyId: here a register parcel
    // other than the deleted one, so both are parents.
    auto twin = parcel("A", "from_gml", rect_xy(0, 0, 10, 10));
    auto named = parcel("N", "new", rect_xy(0, 0, 10, 10),
                        map_of({{"dzialka_przed_podzialem_local_id", Value("A")}}));
    // The twin follows the deleted parcel in the list, so the name leads to the twin while overlap
    // finds the deleted one. Repeats are judged by entity and not by local id, hence "A" twice.
    dpd::infer_egib_split_relations({a, twin, named});
    EXPECT_EQ(named->gml_attributes["dzialki_przed_podzialem_local_ids"], texts({"A", "A"}));
    EXPECT_EQ(twin->gml_attributes["dzialki_po_podziale_local_ids"], texts({"N"}));
    // Still holds "C" from the first call, as new children are appended to the links already
    // there.
    EXPECT_EQ(a->gml_attributes["dzialki_po_podziale_local_ids"], texts({"C", "N"}));
}

TEST_F(split_relations, two_children_in_order_and_a_second_run_repeats_nothing) {
    auto parent = parcel("P", "deleted", rect_xy(0, 0, 10, 10));
    // A link that was there before must survive, with the new children added behind it.
    parent->gml_attributes.set("dzialki_po_podziale_local_ids", texts({"EARLIER"}));
    auto second = parcel("S", "new", rect_xy(5, 0, 10, 10));
    auto first = parcel("F", "new", rect_xy(0, 0, 5, 10));
    // The parent stands between its children, so linking cannot depend on parents coming first.
    // The children are linked in list order.
    const EntityList all = {first, parent, second};
    const Value linked = dpd::infer_egib_split_relations(all);
    EXPECT_EQ(linked.keys(), (Texts{"F", "S"}));
    EXPECT_EQ(parent->gml_attributes["dzialki_po_podziale_local_ids"],
              texts({"EARLIER", "F", "S"}));
    // On this run the children already name P as their parent and P already lists them. The result
    // is the same map, and neither side gains a repeated entry.
    EXPECT_EQ(dpd::infer_egib_split_relations(all), linked);
    EXPECT_EQ(parent->gml_attributes["dzialki_po_podziale_local_ids"],
              texts({"EARLIER", "F", "S"}));
    EXPECT_EQ(first->gml_attributes["dzialki_przed_podzialem_local_ids"], texts({"P"}));
}

TEST_F(split_relations, only_new_parcels_with_a_parent_that_has_a_local_id_are_children) {
    auto parent = parcel("P", "deleted", rect_xy(0, 0, 10, 10));
    EntityList all = {parent};
    for (const char* status : {"deleted", "modified", "from_gml", "unchanged", "supporting"}) {
        // Each of these lies wholly inside the parent with an overlap of 25, so only its status
        // keeps it from being a child.
        all.push_back(parcel(std::string("X-") + status, status, rect_xy(0, 0, 5, 5)));
    }
    // New and inside the parent, but not a parcel, so it is passed over too.
    auto building = egib("EGBU", "", "new", rect_xy(1, 1, 3, 3));
    all.push_back(building);
    // A new parcel that overlaps nothing. It is reused below with a parent that does overlap it.
    auto far = drawn_child("far", rect_xy(50, 50, 60, 60));
    all.push_back(far);
    EXPECT_TRUE(dpd::infer_egib_split_relations(all).empty());
    // The key is not even created when there are no children.
    EXPECT_FALSE(parent->gml_attributes.contains("dzialki_po_podziale_local_ids"));
    EXPECT_TRUE(far->gml_local_id.empty()); // unlinked: no identifier given
    EXPECT_TRUE(building->gml_local_id.empty());

    // A deleted parent without lokalnyId links nothing.
    auto nameless = parcel("", "deleted", rect_xy(50, 50, 60, 60));
    // The outlines are identical, so overlap is not what fails: without a local id on the parent
    // there is nothing to write into the links, and the child is left untouched.
    EXPECT_TRUE(dpd::infer_egib_split_relations({nameless, far}).empty());
    EXPECT_TRUE(far->gml_local_id.empty());
    EXPECT_FALSE(far->gml_attributes.contains("dzialka_przed_podzialem_local_id"));
}

TEST_F(split_relations, a_parent_by_overlap_must_cover_more_than_a_hundredth_of_a_square_metre) {
    // Overlaps 0.5 m wide along the child's lower edge; 0.5 x 0.02 is 0.01 m² exactly.
    struct Case {
        double height;
        bool linked;
    };
    // The heights give overlaps of 0.00995, 0.01 and 0.01005, and only the last is above the
    // limit.
    for (const Case c : {Case{0.0199, false}, Case{0.02, false}, Case{0.0201, true}}) {
        SCOPED_TRACE(c.height);
        // The parcels are built anew in each round, since links left by one round would name the
        // parent in the next. The parent reaches x = 0.5 and starts left of the child, which makes
        // the shared strip 0.5 wide.
        auto parent = parcel("P", "deleted", rect_xy(-0.5, -5, 0.5, c.height));
        auto child = parcel("C", "new", rect_xy(0, 0, 10, 10));
        EXPECT_EQ(dpd::infer_egib_split_relations({parent, child}).size(), c.linked ? 1u : 0u);
    }
}

namespace {

// Turns an entity into its GML object with a fixed namespace and time, so the tests differ only in
// the entity and in what they set on the object afterwards.
class version_link : public ModuleTest {
protected:
    const std::string P = "PL.TEST.EGIB";
    const std::string T = "2030-01-01T00:00:00";
    dpd::GMLObjectPtr build(const EntityPtr& ent) {
        EntityList labels;
        auto obj = dpd::entity_to_gml_object(ent, labels, P, T);
        // This check does not stop the test, so a caller has to assert the pointer before using
        // it.
        EXPECT_TRUE(obj);
        return obj;
    }
};

} // namespace

TEST_F(version_link, new_modified_and_other_objects) {
    struct Case {
        const char* status;
        Value source;      // gml_original_attributes
        Value field;       // expected field after (none: never set)
        Value attr;        // expected attributes entry after (none: absent)
        bool current_kept; // the current entries stay as they were
    };
    // Stands for "nothing there" in the table, as opposed to an empty text, which is a value that
    // was set.
    const Value none;
    // New objects get an empty field and lose both entries. Modified ones take the trimmed
    // reference from the register copy, where the snake-case key wins unless it is empty: "" with
    // "DOC-3" gives "DOC-3", but "DOC-4" with "X" gives "DOC-4". Deleted and register objects are
    // left alone.
    const std::vector<Case> cases = {
        {"new", map_of({{"podstawa_utworzenia_wersji_obiektu_ref", Value("DOC")}}), Value(""), none,
         false},
        {"modified", map_of({{"podstawaUtworzeniaWersjiObiektu", Value(" DOC-2 ")}}),
         Value("DOC-2"), Value("DOC-2"), false},
        {"modified",
         map_of({{"podstawa_utworzenia_wersji_obiektu_ref", Value("")},
                 {"podstawaUtworzeniaWersjiObiektu", Value("DOC-3")}}),
         Value("DOC-3"), Value("DOC-3"), false},
        {"modified",
         map_of({{"podstawa_utworzenia_wersji_obiektu_ref", Value("DOC-4")},
                 {"podstawaUtworzeniaWersjiObiektu", Value("X")}}),
         Value("DOC-4"), Value("DOC-4"), false},
        {"modified", Value(), Value(""), none, false},
        {"deleted", map_of({{"podstawa_utworzenia_wersji_obiektu_ref", Value("DOC")}}), none, none,
         true},
        {"from_gml", map_of({{"podstawa_utworzenia_wersji_obiektu_ref", Value("DOC")}}), none, none,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + kal::py::py_repr(c.source));
        auto ent = parcel("A", c.status, rect_xy(0, 0, 10, 10));
        // The typed value differs from every register value in the table, so a result shows which
        // of the two was used.
        ent->gml_attributes.set("podstawaUtworzeniaWersjiObiektu", Value("TYPED"));
        ent->gml_original_attributes = c.source;
        auto obj = build(ent);
        ASSERT_TRUE(obj);
        // Both spellings are planted on the object itself, so their removal or replacement can be
        // seen whatever the build step copied.
        obj->attributes.set("podstawa_utworzenia_wersji_obiektu_ref", Value("TYPED-2"));
        obj->attributes.set("podstawaUtworzeniaWersjiObiektu", Value("TYPED"));
        // Taken after the entries are planted and before the call, as the state that untouched
        // objects must still have.
        const Value before = obj->attributes;
        const auto field_before = obj->get_field("podstawa_utworzenia_wersji_obiektu_ref");
        dpd::apply_egib_version_link(*obj, *ent, P);
        if (c.current_kept) {
            EXPECT_EQ(obj->attributes, before);
            EXPECT_EQ(obj->get_field("podstawa_utworzenia_wersji_obiektu_ref"), field_before);
            // The checks below expect the typed entries to be gone, which does not hold for
            // objects that are left alone.
            continue;
        }
        // The camel-case entry goes in every changed case. The snake-case one holds the register
        // reference, or is absent when there is none.
        EXPECT_FALSE(obj->attributes.contains("podstawaUtworzeniaWersjiObiektu"));
        EXPECT_EQ(obj->attributes.get_or("podstawa_utworzenia_wersji_obiektu_ref"), c.attr);
        // An unset field is read as none, so it would not pass for the empty text expected of new
        // objects.
        EXPECT_EQ(obj->get_field("podstawa_utworzenia_wersji_obiektu_ref").value_or(Value()),
                  c.field);
    }
}

TEST_F(version_link, objects_of_other_registers_are_not_touched) {
    auto ent = parcel("A", "new", rect_xy(0, 0, 10, 10));
    auto obj = build(ent);
    ASSERT_TRUE(obj);
    // Only the object type is changed. The entity is still a new parcel, whose reference would
    // otherwise be emptied.
    obj->object_type = "OT_Budynek";
    obj->attributes.set("podstawa_utworzenia_wersji_obiektu_ref", Value("KEEP"));
    // Read after the last edit, so only the call under test could change it. Comparing addresses
    // is stricter than comparing contents: attributes replaced by an equal map at another address
    // would fail.
    const void* before = obj->attributes.payload_address();
    dpd::apply_egib_version_link(*obj, *ent, P);
    EXPECT_EQ(obj->attributes.payload_address(), before);
    EXPECT_EQ(obj->attributes["podstawa_utworzenia_wersji_obiektu_ref"], Value("KEEP"));
}
