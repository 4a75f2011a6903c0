// Module tables, the names bound from the host's modules, and the registry
// of the register readers' passes.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/core/plugin.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader {

namespace rf = host::register_features;
namespace cr = host::coordinate_rounding;
namespace ga = host::graphic_annotations;

// Built on the first call and kept until the program ends, so callers may hold the reference. Path
// searches such as "gml:patches/gml:PolygonPatch" resolve their prefixes through it.
const xml::NsMap& namespaces_nsmap() {
    static const xml::NsMap map = [] {
        xml::NsMap m;
        for (const auto& [prefix, uri] : NAMESPACES) {
            m.emplace(std::string(prefix), std::string(uri));
        }
        return m;
    }();
    return map;
}

namespace detail {

namespace {

// Both pointers stay null until load() succeeds, which sets them together. Holding a share of each
// module keeps it alive for the references handed out below.
struct Bindings {
    std::shared_ptr<rf::Module> register_features;
    std::shared_ptr<cr::Api> rounding;
};

Bindings& bindings() {
    static Bindings b;
    return b;
}

// The bindings are made once, by the first load() that finds every name;
// a load that fails binds nothing and the next one tries again.
std::mutex& load_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Kept apart from the bindings so that load() can test it without taking the mutex. It may be true
// only while both pointers are set.
std::atomic<bool>& loaded() {
    static std::atomic<bool> flag{false};
    return flag;
}

// Indexed by the numeric value of ReaderPass with no bounds check, so a new enumerator needs a
// larger array. Being created on first use, it is ready even for a registration constructed during
// static initialisation of another source file. A slot nobody registered holds two null pointers.
std::array<RegisteredPass, 5>& reader_passes() {
    static std::array<RegisteredPass, 5> passes{};
    return passes;
}

// The whole-tree form of each table-registered pass: a plain function
// pointer per pass, so that registered_pass() answers alike for both kinds.
template <ReaderPass Pass>
void run_registered_table(RORIZUImporter& importer, const xml::Element& root) {
    // The table is looked up when the pass runs, not when its pointer was handed out, so a later
    // registration takes effect. Without a table the run does nothing.
    if (const ReaderPassTable* table = reader_passes()[static_cast<std::size_t>(Pass)].table) {
        run_table_over_tree(importer, *table, root);
    }
}

// A plain function pointer cannot carry the table with it, so the pass is compiled into each
// runner as a template argument. A new pass needs its own case here, or registered_pass() returns
// null for it even when its table is registered.
ReaderPassFn table_runner(ReaderPass pass) {
    switch (pass) {
    case ReaderPass::egib:
        return &run_registered_table<ReaderPass::egib>;
    case ReaderPass::bdot500:
        return &run_registered_table<ReaderPass::bdot500>;
    case ReaderPass::gesut:
        return &run_registered_table<ReaderPass::gesut>;
    case ReaderPass::prpog:
        return &run_registered_table<ReaderPass::prpog>;
    case ReaderPass::prezentacja_graficzna:
        return &run_registered_table<ReaderPass::prezentacja_graficzna>;
    }
    return nullptr;
}

std::array<ListPassFn, 1>& list_passes() {
    static std::array<ListPassFn, 1> passes{};
    return passes;
}

// load() has to come first, since the pointer is null before it. After the first success that call
// costs one atomic read.
const cr::Api& rounding() {
    load();
    return *bindings().rounding;
}

} // namespace

// The match is exact, so a URI differing in case or by a trailing slash gives nullopt, as does an
// empty one.
std::optional<GMLNamespace> namespace_by_uri(std::string_view uri) {
    if (uri == EGB_NS) {
        return GMLNamespace::EGIB;
    }
    if (uri == GES_NS) {
        return GMLNamespace::GESUT;
    }
    if (uri == OT_NS) {
        return GMLNamespace::BDOT500;
    }
    if (uri == OS_NS) {
        return GMLNamespace::PRPOG;
    }
    return std::nullopt;
}

const rf::Module& register_model() {
    load();
    return *bindings().register_features;
}

GMLObjectPtr make_record(std::string_view class_name) { return register_model().make(class_name); }

bool is_rzedna(const GMLObject& obj) { return obj.is_a("GES_Rzedna"); }

// A case-sensitive substring test: "GES_UrzadzeniaSiecGazowa" matches through "Urzadzen", while
// "GES_PrzewodGazowy" and "GES_Rzedna" contain none of the three.
bool is_gesut_device(const GMLObject& obj) {
    const std::string& type = obj.object_type;
    return type.find("Urzadzen") != std::string::npos ||
           type.find("Towarzysz") != std::string::npos || type.find("Inne") != std::string::npos;
}

std::string namespace_text(const GMLObject& obj) {
    return obj.namespace_ ? std::string(rf::value(*obj.namespace_)) : std::string();
}

double quantize_coordinate(double value, int places) {
    return rounding().quantize_coordinate(value, places);
}

Point canonicalize_point(const Point& point, int places) {
    // Bound when a point reader first needs it: a host without it fails only
    // the feature being read.
    const auto& fn = rounding().canonicalize_point;
    // load() does not check this name, so the test is made on every call.
    if (!fn) {
        kal::plugin::missing_name("canonicalize_point", cr::MODULE_NAME);
    }
    return fn(point, places);
}

int coordinate_decimal_places(std::string_view token) {
    return rounding().coordinate_decimal_places(token);
}

// Written like a constant but read from the host module, so the first use may trigger load() and
// fail as it does.
int IMPORTED_CONTOUR_MIN_DECIMALS() { return rounding().IMPORTED_CONTOUR_MIN_DECIMALS; }

// Not empty, because load() refuses a module whose name here is empty.
const std::string& SOURCE_GEOMETRY_DECIMALS_ATTR() {
    return rounding().SOURCE_GEOMETRY_DECIMALS_ATTR;
}

// The module is looked up on each call and not in load(), so a host lacking it can still import
// records that get no label.
void apply_label(GMLObject& record, const Value& label) {
    const auto module = plugin::Registry::instance().require<ga::Module>(ga::MODULE_NAME);
    module->apply_label(record, label);
}

// Collects the matches for all tags in one walk. Result i belongs to clark_tags[i] and lists its
// elements in the order walked; a tag without matches keeps an empty list.
std::vector<std::vector<xml::Element>>
find_descendants_by_tags(const xml::Element& root, const std::vector<std::string>& clark_tags) {
    std::vector<std::vector<xml::Element>> buckets(clark_tags.size());
    // Keyed by local name first: comparing the short local name is much
    // cheaper than building every element's Clark tag, and only the few
    // candidates have their namespace compared.
    struct Wanted {
        std::string namespace_uri;
        std::size_t bucket;
    };
    std::unordered_map<std::string, std::vector<Wanted>> by_local_name;
    std::vector<std::size_t> first_of(clark_tags.size());
    std::unordered_map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < clark_tags.size(); ++i) {
        // try_emplace leaves an earlier entry alone, so it->second is the tag's first position.
        // For tags A, B, A first_of becomes 0, 1, 0, and only positions 0 and 1 enter the index.
        const auto [it, inserted] = seen.try_emplace(clark_tags[i], i);
        first_of[i] = it->second;
        if (inserted) {
            by_local_name[local_name(clark_tags[i])].push_back({namespace_uri(clark_tags[i]), i});
        }
    }
    walk_descendants(root, [&](const xml::Element& node) {
        const auto it = by_local_name.find(node.local_name());
        if (it == by_local_name.end()) {
            return true;
        }
        const std::string uri = node.namespace_uri();
        // Tags with the same local name in different namespaces share this entry, so each one's
        // URI is compared.
        for (const auto& wanted : it->second) {
            if (wanted.namespace_uri == uri) {
                buckets[wanted.bucket].push_back(node);
            }
        }
        // A match answers the same as a miss, so matches nested inside a match are found too.
        return true;
    });
    // A tag listed twice gets the same matches in both buckets.
    for (std::size_t i = 0; i < clark_tags.size(); ++i) {
        // Must follow the walk, when the buckets are full. For A, B, A bucket 2 is copied from
        // bucket 0.
        if (first_of[i] != i) {
            buckets[i] = buckets[first_of[i]];
        }
    }
    return buckets;
}

ReaderPassRegistration::ReaderPassRegistration(ReaderPass pass, ReaderPassFn fn)
    : ReaderPassRegistration(pass, RegisteredPass{nullptr, fn}) {}

// Only the table's address is kept, so the table must live as long as passes can be looked up; a
// temporary would leave a dangling pointer.
ReaderPassRegistration::ReaderPassRegistration(ReaderPass pass, const ReaderPassTable& table)
    : ReaderPassRegistration(pass, RegisteredPass{&table, nullptr}) {}

ReaderPassRegistration::ReaderPassRegistration(ReaderPass pass, RegisteredPass entry) {
    // A second registration of the same pass replaces the first. The write takes no lock, so it
    // must not overlap with lookups from other threads.
    reader_passes()[static_cast<std::size_t>(pass)] = entry;
}

RegisteredPass registered_entry(ReaderPass pass) {
    return reader_passes()[static_cast<std::size_t>(pass)];
}

ListPassRegistration::ListPassRegistration(ListPass pass, ListPassFn fn) {
    list_passes()[static_cast<std::size_t>(pass)] = fn;
}

// Null when nothing is registered for the pass, so callers must test the result before calling it.
ReaderPassFn registered_pass(ReaderPass pass) {
    const RegisteredPass& entry = reader_passes()[static_cast<std::size_t>(pass)];
    if (entry.table != nullptr) {
        return table_runner(pass);
    }
    return entry.fn;
}

ListPassFn registered_pass(ListPass pass) { return list_passes()[static_cast<std::size_t>(pass)]; }

} // namespace detail

void load() {
    if (detail::loaded().load(std::memory_order_acquire)) {
        return;
    }
    const std::lock_guard<std::mutex> lock(detail::load_mutex());
    // Another thread may have finished loading while this one waited for the mutex. The mutex
    // already orders the memory, so a relaxed read is enough.
    if (detail::loaded().load(std::memory_order_relaxed)) {
        return;
    }
    auto& registry = plugin::Registry::instance();
    auto features = registry.require<rf::Module>(rf::MODULE_NAME);
    for (const char* name : {"GMLObject", "GeometryType", "GMLNamespace", "SOURCE_FEATURE_XML_ATTR",
                             "SOURCE_PRESENTATION_XMLS_ATTR", "GMLObjectFactory"}) {
        features->require(name);
    }
    // This list is kept by hand: a class make_record() is asked for but that is absent here is not
    // checked at load time.
    static const char* const register_classes[] = {
        "EGB_Dzialka",
        "EGB_Budynek",
        "EGB_PunktGraniczny",
        "EGB_KonturKlasyfikacyjny",
        "EGB_KonturUzytkuGruntowego",
        "EGB_ObrebEwidencyjny",
        "EGB_BlokBudynku",
        "EGB_ObiektTrwaleZwiazanyZBudynkiem",
        "EGB_JednostkaEwidencyjna",
        "EGB_Budowle",
        "EGB_AdresNieruchomosci",
        "OT_Komunikacja",
        "OT_Skarpa",
        "OT_Rzedna",
        "OT_BudynekNiewykazanyWEGIB",
        "OT_ZagospodarowanieTerenu",
        "OT_Budowle",
        "OT_Ogrodzenia",
        "OT_BlokBudynku",
        "OT_ObiektTrwaleZwiazanyZBudynkami",
        "OT_SportIRekreacja",
        "OT_Wody",
        "GES_PrzewodWodociagowy",
        "GES_PrzewodKanalizacyjny",
        "GES_PrzewodElektroenergetyczny",
        "GES_PrzewodGazowy",
        "GES_PrzewodCieplowniczy",
        "GES_PrzewodTelekomunikacyjny",
        "GES_PrzewodNiezidentyfikowany",
        "GES_PrzewodSpecjalny",
        "GES_UrzadzeniaSiecWodociagowa",
        "GES_UrzadzeniaSiecKanalizacyjna",
        "GES_UrzadzeniaSiecElektroenergetyczna",
        "GES_UrzadzeniaSiecGazowa",
        "GES_UrzadzeniaSiecCieplownicza",
        "GES_UrzadzeniaSiecTelekomunikacyjna",
        "GES_UrzadzeniaTechniczneSieciSpecjalnej",
        "GES_UrzadzenieNiezidentyfikowane",
        "GES_UrzadzeniaTowarzyszczaceLiniowe",
        "GES_InneUrzadzeniaTowarzyszace",
        "GES_Rzedna",
        "OS_OgolnyPunktOsnowy",
        "OS_PunktOsnowyPoziomej",
        "OS_PunktOsnowyWysokosciowej",
        "OS_PunktOsnowyGrawimetrycznej",
        "OS_PunktOsnowyMagnetycznej",
    };
    for (const char* name : register_classes) {
        features->require(name);
    }
    auto rounding = registry.require<cr::Api>(cr::MODULE_NAME);
    if (!rounding->quantize_coordinate) {
        kal::plugin::missing_name("quantize_coordinate", cr::MODULE_NAME);
    }
    if (!rounding->coordinate_decimal_places) {
        kal::plugin::missing_name("coordinate_decimal_places", cr::MODULE_NAME);
    }
    if (rounding->SOURCE_GEOMETRY_DECIMALS_ATTR.empty()) {
        kal::plugin::missing_name("SOURCE_GEOMETRY_DECIMALS_ATTR", cr::MODULE_NAME);
    }
    // Nothing is bound until every check above has passed, which is what lets a failed load be
    // retried from the start.
    detail::bindings().register_features = std::move(features);
    detail::bindings().rounding = std::move(rounding);
    // Stored last: the release pairs with the acquire read at the top, so a thread that sees true
    // also sees both pointers.
    detail::loaded().store(true, std::memory_order_release);
}

// Drops the bindings so that the next use loads again; registered passes stay. Readers on the fast
// path take no lock, so no other thread may be using the bindings, or references obtained from
// them, during this call.
void reset_for_tests() {
    const std::lock_guard<std::mutex> lock(detail::load_mutex());
    detail::loaded().store(false, std::memory_order_release);
    detail::bindings() = detail::Bindings{};
}

} // namespace kal::sketchboard::drawing_loader
