// The producing program (from a signature near the start of the file) and
// the coordinate system (the first usable srsName).  Both are best-effort:
// nothing here ever stops an import.

#include <charconv>
#include <string>
#include <string_view>

#include "common/text/decoding.hpp"
#include "common/text/re.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/snapshots.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

struct Signature {
    re::Regex pattern;
    std::string_view program;
};

const std::vector<Signature>& signatures() {
    static const std::vector<Signature> table = [] {
        std::vector<Signature> t;
        t.push_back({re::Regex(R"(TurboEWID\s+v\s+([\d.]+))"), RORIZUImporter::PROGRAM_TURBOEWID});
        t.push_back({re::Regex(R"(ZurovIDE\s+v\s+([\d.]+(?:\s*\(Build\s*\d+\))?))"),
                     RORIZUImporter::PROGRAM_ZUROVIDE});
        t.push_back({re::Regex(R"(C-GEO\s+wersja:\s*([\d.]+))"), RORIZUImporter::PROGRAM_CGEO});
        t.push_back({re::Regex(R"(Mikromap\s+GML\s+(\d+))"), RORIZUImporter::PROGRAM_MIKROMAP});
        t.push_back({re::Regex(R"(GEO-INFO\s+Mapa\s+([\d.]+))"), RORIZUImporter::PROGRAM_GEOINFO});
        return t;
    }();
    return table;
}

} // namespace

void detect_source_program(RORIZUImporter& importer, std::string_view content) {
    try {
        const std::string header =
            text::decode_utf8_lossy(content.substr(0, 2000), text::DecodeErrors::Replace);
        for (const auto& signature : signatures()) {
            if (const auto match = signature.pattern.search(header)) {
                importer.source_program = std::string(signature.program);
                importer.source_version = match->group(1).value_or(std::string());
                return;
            }
        }
    } catch (const Error&) {
        // Detection is best-effort; the defaults stay.
    } catch (const std::exception&) {
        // As above: best-effort, the defaults stay.
    }
}

bool detect_epsg_below(RORIZUImporter& importer, const xml::Element& elem) {
    static const re::Regex pattern(R"((?:EPSG(?::|/)(?::)?|/)(\d+)$)", re::Flags::IgnoreCase);
    bool found = false;
    try {
        walk_subtree(elem, [&](const xml::Element& node) {
            const auto srs = node.get("srsName");
            if (!srs || srs->empty()) {
                return true;
            }
            const auto match = pattern.search(*srs);
            if (!match) {
                return true;
            }
            const std::string digits = match->group(1).value_or(std::string());
            int code = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code);
            if (error != std::errc() || end != digits.data() + digits.size()) {
                // \d also takes digits of other scripts and runs too long for
                // an int; such a value names no EPSG code.
                return true;
            }
            importer.epsg_code = code;
            found = true;
            return false;
        });
    } catch (const Error&) {
        // A failing walk leaves the code as it was and ends the search.
        found = true;
    } catch (const std::exception&) {
        // As above: the code stays as it was and the search ends.
        found = true;
    }
    return found;
}

void detect_epsg(RORIZUImporter& importer, const xml::Element& root) {
    (void)detect_epsg_below(importer, root);
}

} // namespace kal::sketchboard::drawing_loader::detail
