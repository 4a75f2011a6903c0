/*
 * Lets a test read from a list of names which decoration operations a conversion called and where
 * their results ended up. The fixture installs the marker operations, builds an importer and
 * passes objects to its _convert_object; roles() then turns the resulting entities into strings to
 * compare. The installed services are shared state outside the fixture, so they are set before
 * each test and taken out after it.
 */
#pragma once

// Decoration operations that answer with one marked entity per call, so
// that the conversion's order, marks and links can be seen.

#include <memory>
#include <string>

#include "sketchboard/feature_bridge/detail/area_marks.hpp"
#include "sketchboard/feature_bridge/detail/area_symbols.hpp"
#include "sketchboard/feature_bridge/detail/areas.hpp"
#include "sketchboard/feature_bridge/detail/bands.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/detail/linear_marks.hpp"
#include "sketchboard/feature_bridge/detail/overhead_axis.hpp"
#include "sketchboard/feature_bridge/detail/sketched_areas.hpp"
#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge::testing {

/// One LWPOLYLINE whose technical role names the operation.
inline EntityList marker(const std::string& name, bool decoration = false) {
    EntityPtr entity = kal::host::sheet_items::make_entity();
    entity->entity_type = "LWPOLYLINE";
    entity->technical_role = name;
    entity->linetype = "MARKER";
    entity->is_decoration = decoration;
    return {entity};
}

// Holds no state and looks at no geometry, so one instance serves a whole test and each call
// returns a new entity. Only the linear and hatch operations put something of their arguments into
// the role.
class MarkerDecorations : public detail::DecorationServices {
public:
    using Points = detail::Points;
    using Bulges = detail::Bulges;
    EntityList convert_skarpa_ticks(GmlFileImporter&, const GMLObject&,
                                    const std::string&) const override {
        return marker("skarpa_ticks", true);
    }
    EntityList convert_wody_ticks(GmlFileImporter&, const GMLObject&, const std::string&,
                                  int) const override {
        return marker("wody_ticks", true);
    }
    EntityList generate_inner_lines(GmlFileImporter&, const std::string&, const Points&,
                                    const std::string&, int) const override {
        return marker("inner_lines");
    }
    EntityList generate_stair_fill_directed(GmlFileImporter&, const Points&, const Points&,
                                            const std::string&, int) const override {
        return marker("stair_fill");
    }
    EntityList generate_line_fill(GmlFileImporter&, const std::string&, const Points&,
                                  const std::string&, int) const override {
        return marker("line_fill");
    }
    EntityList generate_fill_symbols(GmlFileImporter&, const GMLObject&, const Points&,
                                     const std::string&, int) const override {
        return marker("fill_symbols");
    }
    EntityList bdot_linear_decorations(GmlFileImporter&, const std::string& code, const Points&,
                                       const std::string&, int, const Bulges&,
                                       bool closed) const override {
        // For the code "X" the role is "linear:X", or "linear:X:closed" when the conversion passes
        // the line as closed.
        return marker(std::string("linear:") + code + (closed ? ":closed" : ""));
    }
    EntityList prepare_overhead_axis(GmlFileImporter&, DxfEntity&,
                                     const GMLObject&) const override {
        // The axis arrives by mutable reference, but the marker leaves it as it was; the
        // conversion's own axis stays visible in the result.
        return marker("overhead", true);
    }
    EntityList generate_sukl_decoration(GmlFileImporter&, const Points&, const std::string&, int,
                                        bool, const Bulges&) const override {
        // Unmarked, while the band below is marked; the band tests expect the same of the real
        // operations.
        return marker("sukl");
    }
    EntityList generate_band_decorations(GmlFileImporter&, const std::string&, const Points&,
                                         const std::string&, int, bool, bool,
                                         const Bulges&) const override {
        // The code and both flags are left out of the role, so it shows that a band was asked for
        // but not which one.
        return marker("band", true);
    }
    EntityList generate_otda_squares(GmlFileImporter&, const Points&, const std::string&,
                                     int) const override {
        return marker("otda");
    }
    EntityList generate_otdk_inner(GmlFileImporter&, const Points&, const std::string&,
                                   int) const override {
        return marker("otdk");
    }
    EntityList generate_otdn_polygon_hatches(GmlFileImporter&, const Points&, const std::string&,
                                             int, const Points& direction) const override {
        // The suffix is the number of direction points: "otdn_hatches:0" means that the conversion
        // passed no direction, "otdn_hatches:2" a single segment.
        return marker("otdn_hatches:" + std::to_string(direction.size()), true);
    }
    EntityList generate_otdp_polygon_deco(GmlFileImporter&, const Points&, const std::string&,
                                          int) const override {
        return marker("otdp");
    }
    EntityList generate_otdt_polygon_deco(GmlFileImporter&, const Points&, const std::string&,
                                          int) const override {
        return marker("otdt");
    }
    EntityList generate_sport_fill_circles(GmlFileImporter&, const std::string&, const Points&,
                                           const std::string&, int) const override {
        return marker("sport");
    }
};

class ConversionTest : public StylesTest {
protected:
    void SetUp() override {
        // The base comes first, then the markers, then the importer, so that the importer is built
        // with everything in place.
        StylesTest::SetUp();
        detail::set_decoration_services(std::make_shared<MarkerDecorations>());
        holder.emplace();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp. Otherwise the markers would stay installed for the
        // next test in the same process.
        detail::set_decoration_services(nullptr);
        StylesTest::TearDown();
    }
    // Valid only once SetUp has run; before that the optional is empty and must not be
    // dereferenced.
    GmlFileImporter& imp() { return *holder; }
    // Only the first table can be chosen by a test; the other three arguments are always empty.
    EntityList convert(const GMLObject& obj, const ColorTable& gesut = {}) {
        return imp()._convert_object(obj, gesut, {}, {}, {});
    }
    // Optional because a plain member would be constructed together with the fixture, before SetUp
    // has installed the markers.
    std::optional<GmlFileImporter> holder;
};

/// The technical roles (or entity types where there is none) in order.
inline std::vector<std::string> roles(const EntityList& entities) {
    std::vector<std::string> out;
    for (const EntityPtr& entity : entities) {
        // The fallback keeps the conversion's own entities in the list. A polyline without a role
        // followed by a band marker reads "LWPOLYLINE", "band"; there is one entry per entity,
        // repeats included.
        out.push_back(entity->technical_role.empty() ? entity->entity_type
                                                     : entity->technical_role);
    }
    return out;
}

} // namespace kal::sketchboard::feature_bridge::testing
