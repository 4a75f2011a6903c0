// Register areas of parcels: the written precision of poleEwidencyjne and
// of the land-use rows, and the exact sum of the rows against the parcel.

#include "conformance/adjacency_audit/egib_checks.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

// Each live parcel goes through two tests: whether its area and its land-use rows are written with
// the required number of decimals, and whether the rows add up to the parcel area. Both work from
// the text in the file, the sum in decimal arithmetic, so no binary rounding enters the
// comparison. A failed precision test does not stop the sum, and one parcel can give several
// warnings, all placed at its centroid.
constexpr const char* CHECK_ID = "topo_egib_klasouzytki";
constexpr const char* CHECK_NAME = "EGiB: suma klasouzytkow i dokladnosc pola";

} // namespace

TopoCheckResult check_egib_klasouzytki_sum(const EgibCheckContext& ctx) {
    namespace pl = kal::conformance::predicate_library::detail;
    TopoCheckResult cr{CHECK_ID, CHECK_NAME, {}};
    if (ctx.root == nullptr) {
        return cr;
    }
    const NamespaceMap ns = ctx.ns != nullptr ? *ctx.ns : pl::build_ns(*ctx.root);
    for (const auto& parcel : egib_feature_objects(*ctx.root)) {
        if (local_name(parcel.tag()) != "EGB_DzialkaEwidencyjna" || object_is_closed(parcel)) {
            continue;
        }
        const std::string parcel_id = pl::get_gml_id(parcel);
        const auto location = geom_centroid(parcel, ns);
        const auto warn = [&](std::string message) {
            TopoError e{CHECK_ID, parcel_id, std::move(message), "warning"};
            e.location = location;
            cr.errors.push_back(std::move(e));
        };
        const std::string area_text = child_text(parcel, "poleEwidencyjne");
        const auto area = parse_area_decimal(area_text);
        // Without a numeric parcel area there is nothing to compare with, so the rows are not
        // examined either.
        if (!area) {
            continue;
        }
        const std::string precision_code = child_text(parcel, "dokladnoscReprezentacjiPola");
        // Only the code "2" asks for two decimals; any other value, or none, asks for four.
        const int decimals = precision_code == "2" ? 2 : 4;
        const std::string precision_label =
            "dokladnoscReprezentacjiPola=" +
            (precision_code.empty() ? std::string("brak") : precision_code);
        const std::string required = std::to_string(decimals);
        // Counts the digits as written, not the value: under the four-decimal rule "0.2500" passes
        // and "0.25" is reported, though they are equal.
        if (const int places = decimal_places(area_text); places != decimals) {
            warn("poleEwidencyjne " + area_text + " ma " + std::to_string(places) +
                 " miejsc po przecinku, " + precision_label + " wymaga " + required);
        }
        kal::dec::Decimal total;
        std::vector<kal::xml::Element> klasouzytki;
        parcel.walk(
            [&](const kal::xml::Element& node) {
                if (local_name(node.tag()) == "EGB_Klasouzytek") {
                    klasouzytki.push_back(node);
                }
                return true;
            },
            false);
        for (const auto& klas : klasouzytki) {
            std::string ofu = child_text(klas, "OFU");
            if (ofu.empty()) {
                ofu = "?";
            }
            const std::string part_text = child_text(klas, "powierzchnia");
            const auto part = parse_area_decimal(part_text);
            // A row without a numeric area is reported and left out of the total, so a sum warning
            // may follow for the same parcel.
            if (!part) {
                warn("Klasouzytek " + ofu + " bez powierzchni liczbowej (\"" + part_text + "\")");
                continue;
            }
            if (const int places = decimal_places(part_text); places != decimals) {
                warn("Klasouzytek " + ofu + " powierzchnia " + part_text + " ma " +
                     std::to_string(places) + " miejsc, " + precision_label + " wymaga " +
                     required);
            }
            total = total + *part;
        }
        // There is no tolerance: rows of 0.1200 and 0.1300 against 0.2501 are reported with a
        // difference of -0.0001. A parcel without rows is not compared.
        if (!klasouzytki.empty() && total != *area) {
            const auto difference = total - *area;
            warn("Suma klasouzytkow " + total.to_plain() + " ha rozni sie od poleEwidencyjne " +
                 area->to_plain() + " ha (roznica " + (difference.sign() > 0 ? "+" : "") +
                 difference.to_plain() + " ha)");
        }
    }
    return cr;
}

} // namespace kal::conformance::adjacency_audit
