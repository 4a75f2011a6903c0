// The export state, the module's constant tables and identifier patterns,
// and the maker of geometry identifiers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer {

namespace detail {

namespace {

// True for the lifetime of one ExportRunGuard. The constructor refuses a second guard while it is
// set, and the destructor clears it last.
bool g_export_running = false;
ExportRunGuard* g_running_guard = nullptr;

/// The first `count` characters (code points) of a UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count) {
    // Steps from lead byte to lead byte, taking each character's width from its first byte, so a
    // cut never falls inside a well-formed character. For "Łąka" and a count of 2, both letters
    // are two bytes wide, `end` goes 0, 2, 4 and four bytes come back. A text shorter than `count`
    // is returned whole.
    std::size_t end = 0;
    std::size_t taken = 0;
    while (end < text.size() && taken < count) {
        const auto lead = static_cast<unsigned char>(text[end]);
        std::size_t width = 1;
        if (lead >= 0xF0) {
            width = 4;
        } else if (lead >= 0xE0) {
            width = 3;
        } else if (lead >= 0xC0) {
            width = 2;
        }
        // Held to the text's length, so a sequence broken off at the end is taken as far as it
        // goes.
        end = std::min(text.size(), end + width);
        ++taken;
    }
    return text.substr(0, end);
}

} // namespace

} // namespace detail

namespace shared {

ExportState& export_state() {
    // Created on the first call and shared from then on; the counters, used identifiers and
    // warnings in this module all live in this one object.
    static ExportState state;
    return state;
}

// Both kinds of reset clear the geometry counter, the object indexes, the caches and the used
// identifiers. Only `versioned_file` also restarts `pg_counter`, drops the collected warnings and
// turns the legacy-relations flag off when no value is given. Any other kind keeps those, and
// changes the flag only when a value is passed.
void reset_export_state(ExportReset kind, std::optional<bool> gesut_legacy_relations) {
    ExportState& state = export_state();
    state.geom_counter = 0;
    state.export_gml_id_by_local_id = {};
    state.export_gml_ids_by_type = {};
    state.export_objects_by_type = {};
    state.export_object_by_gml_id = {};
    // Emptied in place: a caller may hold a reference to them.
    state.export_contour_topology_cache.clear();
    state.export_used_gml_ids.clear();
    state.export_prepared_feature_ids.clear();
    if (kind == ExportReset::versioned_file) {
        state.pg_counter = 0;
        state.export_source_defects.clear();
        state.export_program_xsd_warnings.clear();
        state.export_gesut_legacy_relations = gesut_legacy_relations.value_or(false);
    } else if (gesut_legacy_relations) {
        state.export_gesut_legacy_relations = *gesut_legacy_relations;
    }
}

// Adds to the index by object type and does not clear it first: a second call extends the lists,
// and an object passed twice is listed twice. Null pointers are skipped. reset_export_state()
// empties the index.
void register_export_objects(const std::vector<GMLObjectPtr>& objects) {
    ExportState& state = export_state();
    for (const auto& obj : objects) {
        if (!obj) {
            continue;
        }
        state.export_objects_by_type[obj->object_type].push_back(obj);
    }
}

// Copies the two counters, the used identifiers and the source defects, which the destructor puts
// back. Identifiers reserved in between become free again. The object indexes, the caches and the
// program warnings are not covered and keep their changes.
ExportStateSnapshot::ExportStateSnapshot()
    : m_geom_counter(export_state().geom_counter), m_pg_counter(export_state().pg_counter),
      m_used_gml_ids(export_state().export_used_gml_ids),
      m_source_defects(export_state().export_source_defects) {}

ExportStateSnapshot::~ExportStateSnapshot() {
    ExportState& state = export_state();
    state.geom_counter = m_geom_counter;
    state.pg_counter = m_pg_counter;
    // Swapped into the live containers so that references to them stay valid.
    state.export_used_gml_ids.swap(m_used_gml_ids);
    state.export_source_defects.swap(m_source_defects);
}

// When this throws, the refused guard was never fully constructed, so its destructor does not run
// and the flag of the export already running stays set.
ExportRunGuard::ExportRunGuard() {
    if (g_export_running) {
        throw kal::RuntimeError(
            "Eksport GML jest juz w toku; kolejny eksport mozna rozpoczac dopiero po jego "
            "zakonczeniu.");
    }
    g_export_running = true;
    g_running_guard = this;
}

ExportRunGuard::~ExportRunGuard() {
    // Threads are joined before the flag is cleared, so no new export can start while one handed
    // to this guard is still working. The joinable() test matters because join() on an empty
    // thread throws, and an exception leaving a destructor ends the program.
    for (auto& thread : m_joined_at_end) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    g_running_guard = nullptr;
    g_export_running = false;
}

// Hands the thread to the running guard, which waits for it at the end of the export. Without a
// guard the caller waits here instead. Letting a joinable thread be destroyed would terminate the
// program, so one of the two must happen.
void ExportRunGuard::join_at_end(std::thread&& thread) {
    if (g_running_guard != nullptr) {
        // If push_back() cannot get memory it throws before the thread is moved, so `thread` still
        // owns its handle and the join below works.
        try {
            g_running_guard->m_joined_at_end.push_back(std::move(thread));
            return;
        } catch (const std::exception&) {
            // No room to keep it: joined here.
        }
    }
    if (thread.joinable()) {
        thread.join();
    }
}

bool ExportRunGuard::active() noexcept { return g_export_running; }

// --- constants ---------------------------------------------------------------------

const std::unordered_set<std::string>& CODES_WITH_LABEL() {
    // Built on first use, so it is filled even for a caller that runs during the static
    // initialisation of another source file. The other tables and patterns below follow the same
    // scheme.
    static const std::unordered_set<std::string> codes = {
        "OTDC", "OTDZ", "OTDS", "OTDW", "OTDB", "OTDM", "OTDR", "OTDI", "OTKJ", "OTKC",
        "OTKG", "OTKR", "OTKN", "OTKA", "OTKI", "OTKU", "OTWI", "OTWL", "OTWJ", "OTWO",
        "OTWM", "OTWP", "OTWS", "OTZI", "OTSB", "OTSZ", "OTSP", "OTSW", "OTBL", "OTBN",
        "OTBA", "OTBP", "OTBW", "OTBC", "OTBG", "OTBH", "OTBJ", "OTBK", "OTBI",
    };
    return codes;
}

const std::unordered_set<std::string>& RZEDNA_TYPES() {
    static const std::unordered_set<std::string> types = {"OT_Rzedna", "GES_Rzedna"};
    return types;
}

const std::unordered_set<std::string>& EGIB_CONTOUR_LABEL_CODES() {
    static const std::unordered_set<std::string> codes = {"EGUG", "EGKK"};
    return codes;
}

const std::unordered_set<std::string>& EGIB_CONTOUR_LABEL_TYPES() {
    static const std::unordered_set<std::string> types = {"EGB_KonturUzytkuGruntowego",
                                                          "EGB_KonturKlasyfikacyjny"};
    return types;
}

const std::unordered_set<std::string>& EGIB_CONTOUR_GEOMETRY_TYPES() {
    // Copied from the label types on the first call, so a type added there counts here too.
    static const std::unordered_set<std::string> types = EGIB_CONTOUR_LABEL_TYPES();
    return types;
}

const std::vector<std::string>& ALWAYS_PRESENTED_NEW_OBJECT_PREFIXES() {
    static const std::vector<std::string> prefixes = {"ot2021", "ges2021"};
    return prefixes;
}

const std::unordered_set<std::string>& DERIVED_PRESENTATION_GEOMETRY_CODES() {
    static const std::unordered_set<std::string> codes = {"OTRK", "OTRU", "OTWG", "OTWW",
                                                          "OTBS", "OTKS", "EGBS"};
    return codes;
}

const std::unordered_set<std::string>& AREA_GEOMETRY_KINDS() {
    static const std::unordered_set<std::string> kinds = {"Polygon", "Surface", "MultiSurface"};
    return kinds;
}

const kal::re::Regex& UUID_DASHED_RE() {
    // Anchored at both ends: the whole text must be 36 characters, 8-4-4-4-12 with dashes. Any
    // ASCII letter or digit is accepted, not just hexadecimal ones.
    static const kal::re::Regex re(
        "^[A-Za-z0-9]{8}-[A-Za-z0-9]{4}-[A-Za-z0-9]{4}-[A-Za-z0-9]{4}-[A-Za-z0-9]{12}$");
    return re;
}

const kal::re::Regex& UUID_DASHED_SEARCH_RE() {
    static const kal::re::Regex re(
        "([A-Za-z0-9]{8}-[A-Za-z0-9]{4}-[A-Za-z0-9]{4}-[A-Za-z0-9]{4}-[A-Za-z0-9]{12})");
    return re;
}

const kal::re::Regex& UUID_HEX32_RE() {
    static const kal::re::Regex re("^[A-Za-z0-9]{32}$");
    return re;
}

const kal::re::Regex& UUID_HEX32_SEARCH_RE() {
    // Has no anchors or boundaries, so it can also match 32 characters inside a longer run of
    // letters and digits.
    static const kal::re::Regex re("([A-Za-z0-9]{32})");
    return re;
}

const kal::re::Regex& XML_ID_RE() {
    // ASCII only, and an empty text or a leading digit, dot or dash does not match.
    static const kal::re::Regex re("^[A-Za-z_][A-Za-z0-9_.-]*$");
    return re;
}

const kal::re::Regex& EGIB_ID_DZIALKI_RE() {
    // Matches for example "123456_7.0001.12/3". The part after the last dot is required, which
    // keeps these texts apart from those EGIB_OBREB_RE accepts, such as "123456_7.0001".
    static const kal::re::Regex re("^\\d{6}_\\d\\.\\d{4}\\..+$");
    return re;
}

const kal::re::Regex& EGIB_OBREB_RE() {
    static const kal::re::Regex re("^\\d{6}_\\d\\.\\d{4}$");
    return re;
}

const kal::Value& NO_SOURCE_KLASOUZYTKI() {
    static const kal::Value sentinel =
        kal::Value::opaque("_NO_SOURCE_KLASOUZYTKI", std::make_shared<int>(0));
    return sentinel;
}

// --- identifiers -------------------------------------------------------------------

std::string next_geom_id(const GMLObject& obj) {
    // Each attempt takes a new counter value, so the loop ends at the first free name. With
    // counter 7, a `lokalny_id` of "ABCDEFGH-12" gives "geom_ABCDEFGH_7" and an empty one gives
    // "geom_7_7"; if that is taken, 8 is tried. The result is reserved before it is returned.
    ExportState& state = export_state();
    while (true) {
        state.geom_counter += 1;
        const std::string counter = std::to_string(state.geom_counter);
        const std::string lead =
            obj.lokalny_id.empty() ? counter : first_characters(obj.lokalny_id, 8);
        std::string candidate = "geom_" + lead + "_" + counter;
        if (state.export_used_gml_ids.count(candidate) != 0) {
            continue;
        }
        state.export_used_gml_ids.insert(candidate);
        return candidate;
    }
}

std::string make_unique_gml_id(const std::string& candidate) {
    // Looks for a free name without reserving it: until the caller records the result as used, a
    // second call returns the same one. With "a" and "a_2" taken, "a" becomes "a_3". An empty
    // candidate comes back empty.
    const auto& used = export_state().export_used_gml_ids;
    if (candidate.empty() || used.count(candidate) == 0) {
        return candidate;
    }
    for (std::int64_t n = 2;; ++n) {
        std::string attempt = candidate + "_" + std::to_string(n);
        if (used.count(attempt) == 0) {
            return attempt;
        }
    }
}

} // namespace shared

namespace detail {

void add_program_warning(const std::string& text) {
    // Keeps each text once, in the order of first appearance.
    auto& warnings = export_state().export_program_xsd_warnings;
    for (const auto& present : warnings) {
        if (present == text) {
            return;
        }
    }
    warnings.push_back(text);
}

} // namespace detail

std::vector<std::string> pop_source_defect_warnings() {
    // The swap leaves the shared list empty, so each defect is handed out once and a second call
    // returns nothing.
    std::vector<std::string> taken;
    taken.swap(shared::export_state().export_source_defects);
    return taken;
}

std::vector<std::string> pop_program_xsd_warnings() {
    std::vector<std::string> taken;
    taken.swap(shared::export_state().export_program_xsd_warnings);
    return taken;
}

kal::SourceGmlMissingError
make_source_gml_missing_error(const std::optional<std::string>& source_path) {
    // An absent path and an empty one read the same in the message. The error is returned, not
    // thrown; throwing it is up to the caller.
    const std::string path = source_path && !source_path->empty() ? *source_path : "bez sciezki";
    return kal::SourceGmlMissingError(
        "FULL_EXPORT_SOURCE_MISSING: brak pliku zrodlowego GML i migawki w projekcie BG (" + path +
        "); eksport pelny nie bedzie zawieral wersji historycznych, obiektow zamknietych, "
        "dokumentow, operatow, JRG ani klas bez geometrii. Aby wyeksportowac mimo to, podaj "
        "allow_without_source=True.");
}

} // namespace kal::sketchboard::schema_writer
