// The building choice list of `kalviron choices`: one row per EGiB building
// cluster (a building with its blocks and permanently attached objects) with
// its label, key, state, whether it starts checked and may be changed, and
// the account of its changes.

#include <vector>

#include "common/value/value.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/shared_with_feature_bridge.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "tools/choice_lists.hpp"

namespace kal::tools {
namespace {

namespace dp = sketchboard::delta_publisher;

const ChoiceListRegistration building_choices(ChoiceList{
    "budynki", 200, [](const dp::EntityList& entities, const dp::SubjectSet&) {
        sketchboard::feature_bridge::ensure_loaded();
        return dp::znajdz_budynki_egib_do_wyboru(entities).elements();
    }});

} // namespace
} // namespace kal::tools
