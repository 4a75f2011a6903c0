// The choice lists of split parcels (inherited addresses, JRG2 units and
// land-register numbers) and of the parcels under changed contours, for
// `kalviron choices`.  The three inheritance lists read the entities
// hydrated from the base GML, once for all three.

#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "tools/choice_lists.hpp"

namespace kal::tools {
namespace {

namespace dp = sketchboard::delta_publisher;

const ChoiceListRegistration address_inheritance(ChoiceList{
    "znajdz_niejednoznaczne_dziedziczenie_adresow_egib", 130,
    [](const dp::EntityList& entities, const dp::SubjectSet&) {
        return dp::znajdz_niejednoznaczne_dziedziczenie_adresow_egib(entities, "", true);
    },
    true});

const ChoiceListRegistration jrg2_inheritance(ChoiceList{
    "znajdz_niejednoznaczne_dziedziczenie_jrg2_egib", 140,
    [](const dp::EntityList& entities, const dp::SubjectSet&) {
        return dp::znajdz_niejednoznaczne_dziedziczenie_jrg2_egib(entities, "", true);
    },
    true});

const ChoiceListRegistration land_register_numbers(ChoiceList{
    "znajdz_przypisania_kw_egib", 150,
    [](const dp::EntityList& entities, const dp::SubjectSet&) {
        return dp::znajdz_przypisania_kw_egib(entities, "", true);
    },
    true});

const ChoiceListRegistration contour_affected(ChoiceList{
    "znajdz_dzialki_dla_zmienionych_konturow_egib", 160,
    [](const dp::EntityList& entities, const dp::SubjectSet&) {
        return dp::znajdz_dzialki_dla_zmienionych_konturow_egib(entities);
    }});

} // namespace
} // namespace kal::tools
