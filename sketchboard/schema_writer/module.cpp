// Loading of schema_writer: the host modules it binds and the calls that
// go through them, and the threads the caller allows an export.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer {

namespace detail {

namespace {

namespace cr = kal::host::coordinate_rounding;
namespace rf = kal::host::register_features;

// The shared pointers keep the bound host modules alive for as long as the binding stands.
struct Bindings {
    std::shared_ptr<rf::Module> features;
    std::shared_ptr<cr::Api> rounding;
};

Bindings& bindings() {
    static Bindings bound;
    return bound;
}

// A count rather than a flag, so nested scopes work: the library stays hidden until the last one
// ends. It is read only while load() binds, so a scope opened after that does not change the
// recorded availability.
int g_xml_hidden = 0;

// The bindings are made once, by the first load() that finds every name;
// a load that fails binds nothing and the next one tries again.
std::mutex g_load_mutex;
// Set last, with release order. A thread that reads true with acquire order therefore also sees
// the finished bindings and module state.
std::atomic<bool> g_bound{false};

std::atomic<std::size_t> g_worker_threads{1};

using kal::plugin::missing_name;

// Loads on first need, so the policy_ wrappers can be called without any set-up. The reference is
// good only while the binding stands.
const cr::Api& rounding() {
    ensure_loaded();
    return *bindings().rounding;
}

} // namespace

ModuleState& module_state() {
    static ModuleState state;
    return state;
}

// Once bound, this costs one atomic read and takes no lock, which matters because the formatting
// calls pass through here for each value.
void ensure_loaded() {
    if (!g_bound.load(std::memory_order_acquire)) {
        load();
    }
}

ScopedXmlLibraryAbsent::ScopedXmlLibraryAbsent() { ++g_xml_hidden; }
ScopedXmlLibraryAbsent::~ScopedXmlLibraryAbsent() { --g_xml_hidden; }

std::string policy_format_pos_list(const std::vector<Point>& coords, int decimals,
                                   bool close_ring) {
    return rounding().format_pos_list(coords, decimals, close_ring);
}

std::string policy_format_coordinate(double value, int decimals) {
    return rounding().format_coordinate(kal::Value(value), decimals);
}

int policy_geometry_decimals(const GMLObject& obj) {
    return rounding().geometry_decimals_for_gml_object(obj);
}

// Copied from the host constant once, so callers can hold the reference. It needs no load(), since
// nothing bound is used.
const std::string& source_feature_xml_attr() {
    static const std::string key = rf::SOURCE_FEATURE_XML_ATTR;
    return key;
}

const std::string& source_presentation_xmls_attr() {
    static const std::string key = rf::SOURCE_PRESENTATION_XMLS_ATTR;
    return key;
}

// The load must come first, because lxml_available gets its value there. A hidden library and an
// unreadable text look the same to the caller: no document.
std::optional<kal::xml::Document> parse_stored_xml(const std::string& text) {
    ensure_loaded();
    if (!module_state().lxml_available) {
        return std::nullopt;
    }
    return try_parse_stored_xml(text);
}

// Neither loads the module nor looks at lxml_available; callers that must respect a hidden library
// go through parse_stored_xml.
std::optional<kal::xml::Document> try_parse_stored_xml(const std::string& text) {
    try {
        return kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser());
    } catch (const kal::Error&) {
        // A text the hardened parser refuses gives no document, never an error.
        return std::nullopt;
    } catch (const std::exception&) {
        // As above: no document.
        return std::nullopt;
    }
}

} // namespace detail

// Looks everything up into locals first and stores it only after the last check, so a failure
// part-way leaves the earlier state as it was.
void load() {
    namespace cr = kal::host::coordinate_rounding;
    namespace rf = kal::host::register_features;
    if (detail::g_bound.load(std::memory_order_acquire)) {
        return;
    }
    const std::lock_guard<std::mutex> lock(detail::g_load_mutex);
    // Another thread may have finished binding while this one waited for the lock. Relaxed order
    // is enough here because the mutex already orders the two.
    if (detail::g_bound.load(std::memory_order_relaxed)) {
        return;
    }
    auto& registry = kal::plugin::Registry::instance();

    const auto features = registry.require<rf::Module>(rf::MODULE_NAME);
    for (const char* name : {"GMLNamespace", "GeometryType", "SOURCE_FEATURE_XML_ATTR",
                             "SOURCE_PRESENTATION_XMLS_ATTR"}) {
        features->require(name);
    }
    const auto rounding = registry.require<cr::Api>(cr::MODULE_NAME);
    // These entries can be empty, and the policy_ wrappers call them without a test, so they are
    // checked before the binding is stored.
    if (!rounding->format_coordinate) {
        detail::missing_name("format_coordinate", cr::MODULE_NAME);
    }
    if (!rounding->format_pos_list) {
        detail::missing_name("format_pos_list", cr::MODULE_NAME);
    }
    if (!rounding->geometry_decimals_for_gml_object) {
        detail::missing_name("geometry_decimals_for_gml_object", cr::MODULE_NAME);
    }

    detail::bindings() = detail::Bindings{features, rounding};
    // The XML library is linked in; only a test may hide it.
    detail::module_state().lxml_available = detail::g_xml_hidden == 0;
    detail::module_state().loaded = true;
    // Must stay the last step: once this is true, other threads skip the lock and read the
    // bindings directly.
    detail::g_bound.store(true, std::memory_order_release);
}

bool LXML_AVAILABLE() {
    detail::ensure_loaded();
    return detail::module_state().lxml_available;
}

// Zero is raised to one, so worker_threads() never returns less than 1. Relaxed order suffices
// because the number publishes no other data.
void set_worker_threads(std::size_t count) noexcept {
    detail::g_worker_threads.store(std::max<std::size_t>(count, 1), std::memory_order_relaxed);
}

std::size_t worker_threads() noexcept {
    return detail::g_worker_threads.load(std::memory_order_relaxed);
}

// Replaces objects that are read elsewhere without the lock, so no export may be running. The
// hidden-library count is left alone: a scope still open affects the next load().
void reset_for_tests() {
    const std::lock_guard<std::mutex> lock(detail::g_load_mutex);
    detail::g_bound.store(false, std::memory_order_release);
    detail::g_worker_threads.store(1, std::memory_order_relaxed);
    detail::module_state() = detail::ModuleState{};
    detail::bindings() = detail::Bindings{};
    shared::export_state() = shared::ExportState{};
}

} // namespace kal::sketchboard::schema_writer
