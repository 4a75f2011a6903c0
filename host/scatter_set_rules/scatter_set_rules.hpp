#pragma once

// Stand-in of the host's module `sketchboard.scatter_set_rules`: the rules on
// multipoint objects (one register object drawn as a group of points).  The
// GML export hands it each finished document before anything is written.
//
// Rule of this stand-in (the host owns the real one): every gml:MultiPoint of
// the document must hold at least one gml:pointMember (or gml:pointMembers)
// with a gml:Point whose gml:pos gives two coordinates.

#include <memory>

#include "common/xml/element.hpp"

namespace kal::host::scatter_set_rules {

/// The name under which the module is registered in kal::plugin::Registry.
inline constexpr const char* MODULE_NAME = "sketchboard.scatter_set_rules";

/// `validate_multipoint_export`: returns when every multipoint below `root`
/// is complete; kal::ValueError naming the gml:ids of the incomplete ones
/// otherwise.
void validate_multipoint_export(const kal::xml::Element& root);

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual void validate_multipoint_export(const kal::xml::Element& root) const = 0;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::scatter_set_rules
