// Completeness of exported multipoints.

#include "host/scatter_set_rules/scatter_set_rules.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"

namespace kal::host::scatter_set_rules {

namespace {

// Tags and attribute names are compared as "{uri}local", while Element::is takes the bare URI,
// hence the two constants.
constexpr const char* kGml = "{http://www.opengis.net/gml/3.2}";
constexpr std::string_view kGmlUri = "http://www.opengis.net/gml/3.2";

bool point_has_position(const kal::xml::Element& point) {
    const auto pos = point.find(std::string(kGml) + "pos");
    // Only the number of whitespace-separated parts is checked, not that they are numbers: "1.00
    // 2.00" gives two and passes, "5" gives one and fails.
    return pos && kal::text::py_split(pos->text_or_empty()).size() >= 2;
}

// One positioned point is enough. Only points directly inside a member directly below the
// multipoint count, so those of a nested multipoint do not complete the outer one.
bool has_point_member(const kal::xml::Element& multipoint) {
    for (const auto& member : multipoint.element_children()) {
        if (member.tag() != std::string(kGml) + "pointMember" &&
            member.tag() != std::string(kGml) + "pointMembers") {
            continue;
        }
        for (const auto& point : member.element_children()) {
            if (point.tag() == std::string(kGml) + "Point" && point_has_position(point)) {
                return true;
            }
        }
    }
    return false;
}

class Standin final : public Api {
public:
    void validate_multipoint_export(const kal::xml::Element& root) const override {
        // The namespace must be spelled out: the bare name would find this method and call itself
        // without end.
        scatter_set_rules::validate_multipoint_export(root);
    }
};

} // namespace

void validate_multipoint_export(const kal::xml::Element& root) {
    std::vector<std::string> incomplete;
    // One walk over the whole written tree, without a handle or a name built
    // per element.
    root.walk([&incomplete](const kal::xml::Element& element) {
        if (element.is(kGmlUri, "MultiPoint") && !has_point_member(element)) {
            // A multipoint without a gml:id is still reported, as "?".
            incomplete.push_back(element.get(std::string(kGml) + "id").value_or("?"));
        }
        // Going on after a find lets the single error raised after the walk name all incomplete
        // multipoints, nested ones included.
        return true;
    });
    if (!incomplete.empty()) {
        throw kal::ValueError("Niekompletne multipunkty w eksporcie GML (brak punktow): " +
                              kal::text::join(incomplete, ", "));
    }
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Standin>());
}

} // namespace kal::host::scatter_set_rules
