#pragma once

// Stand-in of the host's module `sketchboard.scatter_set_rules`: the rules on
// multipoint objects (one register object drawn as a group of points).  The
// GML export hands it each finished document before anything is written.
//
// Rule of this stand-in (the host owns the real one): every gml:MultiPoint of
// the document must hold at least one gml:pointMember (or gml:pointMembers)
// with a gml:Point whose gml:pos gives two coordinates.

#include <memory>
#include <string>
#include <vector>

#include "common/xml/element.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::scatter_set_rules {

/// The name under which the module is registered in kal::plugin::Registry.
inline constexpr const char* MODULE_NAME = "sketchboard.scatter_set_rules";

/// `validate_multipoint_export`: returns when every multipoint below `root`
/// is complete; kal::ValueError naming the gml:ids of the incomplete ones
/// otherwise.
void validate_multipoint_export(const kal::xml::Element& root);

using EntityList = std::vector<kal::host::sheet_items::EntityPtr>;

// Multipoint groups of the drawing.  This stand-in holds a group as one
// entity whose `points` are the members; older projects kept groups as
// separate point entities joined by the attribute "_multipoint_group_id".

/// `normalize_legacy_multipoints`: the entity list to go on with.  The
/// stand-in keeps the list as it is (a group of separate points stays as
/// its points); `strict` is not read.
EntityList normalize_legacy_multipoints(const EntityList& entities, bool strict = false);
/// `incomplete_multipoint_ids`: the group ids of the older form among the
/// entities, in first-seen order, whose group has fewer than two members
/// among them.
std::vector<std::string> incomplete_multipoint_ids(const EntityList& entities);

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual void validate_multipoint_export(const kal::xml::Element& root) const = 0;
    virtual EntityList normalize_legacy_multipoints(const EntityList& entities, bool strict) const {
        return scatter_set_rules::normalize_legacy_multipoints(entities, strict);
    }
    virtual std::vector<std::string> incomplete_multipoint_ids(const EntityList& entities) const {
        return scatter_set_rules::incomplete_multipoint_ids(entities);
    }
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::scatter_set_rules
