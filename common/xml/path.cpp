#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <libxml/tree.h>

#include "common/core/errors.hpp"
#include "common/xml/detail/internal.hpp"
#include "common/xml/element.hpp"

namespace kal::xml {

namespace {

using detail::Access;

/// One step of a path: the axis and the name test.
struct Step {
    bool descendant = false;
    bool self = false;     // "."
    bool any_name = false; // "*" or "{uri}*"
    bool any_uri = false;  // "*": any namespace or none
    std::string uri;       // "" matches elements without a namespace
    std::string local;
};

[[noreturn]] void bad_path(std::string_view path) {
    throw SyntaxError("Nieobsługiwana ścieżka XML: \"" + std::string(path) + "\"");
}

/// One lookup a compilation made in the prefix map: the prefix ("" for the
/// default namespace) and the URI found, or none.
struct Binding {
    std::string prefix;
    std::optional<std::string> uri;
};
using Bindings = std::vector<Binding>;

/// The map's entry for `prefix`, noted in `used` when that is given.
const std::string* look_up(const NsMap& namespaces, const std::string& prefix, Bindings* used) {
    const auto found = namespaces.find(prefix);
    const std::string* uri = found == namespaces.end() ? nullptr : &found->second;
    if (used != nullptr) {
        used->push_back({prefix, uri != nullptr ? std::optional<std::string>(*uri) : std::nullopt});
    }
    return uri;
}

Step name_test(std::string_view token, std::string_view path, const NsMap& namespaces,
               Bindings* used) {
    Step step;
    if (token == ".") {
        step.self = true;
        return step;
    }
    if (token == "*") {
        step.any_name = true;
        step.any_uri = true;
        return step;
    }
    std::string_view local = token;
    if (token.front() == '{') {
        const auto close = token.find('}');
        if (close == std::string_view::npos) {
            bad_path(path);
        }
        step.uri = std::string(token.substr(1, close - 1));
        local = token.substr(close + 1);
    } else if (const auto colon = token.find(':'); colon != std::string_view::npos) {
        const std::string prefix(token.substr(0, colon));
        const std::string* uri = prefix.empty() ? nullptr : look_up(namespaces, prefix, used);
        if (uri == nullptr) {
            throw SyntaxError("Nieznany prefiks przestrzeni nazw w ścieżce XML: \"" + prefix +
                              "\"");
        }
        step.uri = *uri;
        local = token.substr(colon + 1);
    } else if (const std::string* uri = look_up(namespaces, std::string(), used)) {
        step.uri = *uri;
    }
    if (local == "*") {
        step.any_name = true;
        return step;
    }
    step.local = std::string(local);
    if (xmlValidateNCName(detail::xml_chars(step.local), 0) != 0) {
        bad_path(path);
    }
    return step;
}

std::vector<Step> compile(std::string_view path, const NsMap& namespaces,
                          Bindings* used = nullptr) {
    std::vector<Step> steps;
    if (path.empty() || path.front() == '/') {
        bad_path(path);
    }
    std::size_t pos = 0;
    bool descendant = false;
    while (true) {
        // A token runs to the next "/" outside braces.
        std::size_t end = pos;
        int depth = 0;
        while (end < path.size() && (depth > 0 || path[end] != '/')) {
            if (path[end] == '{') {
                ++depth;
            } else if (path[end] == '}') {
                --depth;
            }
            ++end;
        }
        const std::string_view token = path.substr(pos, end - pos);
        if (token.empty()) {
            bad_path(path);
        }
        Step step = name_test(token, path, namespaces, used);
        // "." stands only at the head; "//." and "a/." are not in the language.
        if (step.self && !steps.empty()) {
            bad_path(path);
        }
        step.descendant = descendant;
        steps.push_back(std::move(step));
        if (end == path.size()) {
            break;
        }
        pos = end + 1;
        descendant = pos < path.size() && path[pos] == '/';
        if (descendant) {
            ++pos;
        }
        if (pos == path.size()) {
            bad_path(path);
        }
    }
    return steps;
}

/// The compiled form of a path, with the lookups its compilation made: a
/// map that answers them alike compiles the path alike.
struct CompiledPath {
    Bindings bindings;
    std::vector<Step> steps;
};

bool answers_alike(const NsMap& namespaces, const Bindings& bindings) {
    for (const Binding& binding : bindings) {
        const auto found = namespaces.find(binding.prefix);
        if (found == namespaces.end() ? binding.uri.has_value()
                                      : !binding.uri || *binding.uri != found->second) {
            return false;
        }
    }
    return true;
}

struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const noexcept {
        return std::hash<std::string_view>()(path);
    }
};

/// The per-thread cache of compile_cached(): the paths by their text, and
/// in front of them the entries last used by the address of the text asked
/// for (readers ask with the same literals again and again), so that most
/// lookups compare a short text instead of hashing it.
struct PathCache {
    using Entries = std::unordered_map<std::string, CompiledPath, PathHash, std::equal_to<>>;
    struct Recent {
        const char* data = nullptr;
        std::size_t size = 0;
        Entries::value_type* entry = nullptr;
    };
    Entries entries;
    std::array<Recent, 64> recent{};

    Recent& slot(std::string_view path) noexcept {
        const auto address = reinterpret_cast<std::uintptr_t>(path.data());
        return recent[((address >> 3) ^ path.size()) % recent.size()];
    }
    void clear() noexcept {
        entries.clear();
        recent.fill(Recent{});
    }
};

/// The thread's cache, out of line so that compile_cached() looks it up
/// once a call.
[[gnu::noinline]] PathCache& path_cache() {
    thread_local PathCache cache;
    return cache;
}

/// compile() through a per-thread cache: readers ask the same few paths of
/// every feature.  An entry is reused only under a prefix map that gives
/// the prefixes of the path the same URIs, so a map changed or rebuilt at
/// the same address never sees stale steps.
const std::vector<Step>& compile_cached(std::string_view path, const NsMap& namespaces) {
    // Paths are few in practice; the bound only keeps generated ones in check.
    constexpr std::size_t max_entries = 4096;
    PathCache& cache = path_cache();
    PathCache::Recent& recent = cache.slot(path);
    PathCache::Entries::value_type* entry = nullptr;
    if (recent.entry != nullptr && recent.data == path.data() && recent.size == path.size() &&
        recent.entry->first == path) {
        entry = recent.entry;
    } else if (const auto found = cache.entries.find(path); found != cache.entries.end()) {
        entry = &*found;
    } else {
        Bindings bindings;
        std::vector<Step> steps = compile(path, namespaces, &bindings);
        if (cache.entries.size() >= max_entries) {
            cache.clear();
        }
        entry = &*cache.entries.try_emplace(std::string(path)).first;
        entry->second.bindings = std::move(bindings);
        entry->second.steps = std::move(steps);
        cache.slot(path) = {path.data(), path.size(), entry};
        return entry->second.steps;
    }
    recent = {path.data(), path.size(), entry};
    if (!answers_alike(namespaces, entry->second.bindings)) {
        Bindings bindings;
        entry->second.steps = compile(path, namespaces, &bindings);
        entry->second.bindings = std::move(bindings);
    }
    return entry->second.steps;
}

// Inlined into the scans, which call it for every node they pass.
[[gnu::always_inline]] inline bool matches(const xmlNode* node, const Step& step) noexcept {
    if (node->type != XML_ELEMENT_NODE) {
        return false;
    }
    // The local name is short and usually differs; test it before the URI,
    // its first letter before the rest.
    if (!step.any_name) {
        const auto* name = reinterpret_cast<const char*>(node->name);
        if (name == nullptr || name[0] != step.local[0] ||
            std::strcmp(name, step.local.c_str()) != 0) {
            return false;
        }
    }
    if (!step.any_uri) {
        const bool has_uri =
            node->ns != nullptr && node->ns->href != nullptr && node->ns->href[0] != '\0';
        if (step.uri.empty()
                ? has_uri
                : (!has_uri || xmlStrEqual(node->ns->href, detail::xml_chars(step.uri)) == 0)) {
            return false;
        }
    }
    return true;
}

/// The next element below `top` in pre-order.
const xmlNode* next_element(const xmlNode* node, const xmlNode* top) noexcept {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            return child;
        }
    }
    while (node != top) {
        for (const xmlNode* sibling = node->next; sibling != nullptr; sibling = sibling->next) {
            if (sibling->type == XML_ELEMENT_NODE) {
                return sibling;
            }
        }
        node = node->parent;
    }
    return nullptr;
}

const xmlNode* first_element_child(const xmlNode* node) noexcept {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            return child;
        }
    }
    return nullptr;
}

/// Whether some node of `nodes` lies inside another one of them.
bool nested(const std::vector<const xmlNode*>& nodes, const xmlNode* top) {
    if (nodes.size() < 2) {
        return false;
    }
    const std::unordered_set<const xmlNode*> members(nodes.begin(), nodes.end());
    for (const xmlNode* node : nodes) {
        for (const xmlNode* up = node->parent; up != nullptr && up != top->parent;
             up = up->parent) {
            if (members.count(up) != 0) {
                return true;
            }
        }
    }
    return false;
}

void sort_in_document_order(std::vector<const xmlNode*>& nodes, const xmlNode* top) {
    std::unordered_map<const xmlNode*, std::size_t> position;
    std::size_t index = 0;
    for (const xmlNode* node = top; node != nullptr; node = next_element(node, top)) {
        position.emplace(node, index++);
    }
    std::sort(nodes.begin(), nodes.end(), [&position](const xmlNode* a, const xmlNode* b) {
        return position.at(a) < position.at(b);
    });
}

/// Evaluates the steps from `top`; the result is in document order with each
/// element once (a descendant step below nested contexts yields no repeats).
/// With `limit`, the last step stops after that many matches wherever its
/// matches come in document order anyway.
std::vector<const xmlNode*> evaluate(const xmlNode* top, const std::vector<Step>& steps,
                                     std::size_t limit = 0) {
    std::vector<const xmlNode*> context{top};
    bool context_nested = false;
    std::size_t last = steps.size();
    while (last > 0 && steps[last - 1].self) {
        --last;
    }
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        if (step.self) {
            continue;
        }
        const bool may_stop =
            limit != 0 && index + 1 == last && (step.descendant || !context_nested);
        const auto full = [&](const std::vector<const xmlNode*>& found) {
            return may_stop && found.size() >= limit;
        };
        std::vector<const xmlNode*> next;
        if (step.descendant) {
            const xmlNode* covered = nullptr; // the last context whose subtree was walked
            for (const xmlNode* start : context) {
                if (covered != nullptr) {
                    bool inside = false;
                    for (const xmlNode* up = start->parent; up != nullptr; up = up->parent) {
                        if (up == covered) {
                            inside = true;
                            break;
                        }
                    }
                    if (inside) {
                        continue;
                    }
                }
                covered = start;
                for (const xmlNode* node = first_element_child(start); node != nullptr;
                     node = next_element(node, start)) {
                    if (matches(node, step)) {
                        next.push_back(node);
                        if (full(next)) {
                            break;
                        }
                    }
                }
                if (full(next)) {
                    break;
                }
            }
        } else {
            for (const xmlNode* parent : context) {
                for (const xmlNode* child = parent->children; child != nullptr;
                     child = child->next) {
                    if (matches(child, step)) {
                        next.push_back(child);
                        if (full(next)) {
                            break;
                        }
                    }
                }
                if (full(next)) {
                    break;
                }
            }
            if (context_nested) {
                sort_in_document_order(next, top);
            }
        }
        context = std::move(next);
        if (context.empty()) {
            break;
        }
        // Only a further step cares whether the contexts nest.
        if (index + 1 < last) {
            context_nested = nested(context, top);
        }
    }
    return context;
}

/// Whether the `count` named steps lead from `top` down to `node`: the
/// node matches the last step and its parent (a child step) or one of its
/// ancestors up to `top` (a descendant step) is led to by the steps before.
bool leads_to(const xmlNode* node, const xmlNode* top, const Step* steps,
              std::size_t count) noexcept {
    if (count == 0) {
        return node == top;
    }
    const Step& step = steps[count - 1];
    if (node == top || !matches(node, step)) {
        return false;
    }
    if (!step.descendant) {
        return leads_to(node->parent, top, steps, count - 1);
    }
    for (const xmlNode* up = node->parent; up != nullptr; up = up->parent) {
        if (leads_to(up, top, steps, count - 1)) {
            return true;
        }
        if (up == top) {
            break;
        }
    }
    return false;
}

/// The first match in document order of child steps only: their contexts
/// never nest, so a depth-first search meets the matches in that order.
const xmlNode* first_by_children(const xmlNode* context, const Step* steps,
                                 std::size_t count) noexcept {
    for (const xmlNode* child = context->children; child != nullptr; child = child->next) {
        if (!matches(child, steps[0])) {
            continue;
        }
        if (count == 1) {
            return child;
        }
        if (const xmlNode* found = first_by_children(child, steps + 1, count - 1)) {
            return found;
        }
    }
    return nullptr;
}

/// The first element in document order that the named steps lead to from
/// `top` (what evaluate() finds first), without its context lists.
const xmlNode* first_match(const xmlNode* top, const Step* steps, std::size_t count) noexcept {
    const bool any_descendant =
        std::any_of(steps, steps + count, [](const Step& step) { return step.descendant; });
    if (!any_descendant) {
        return first_by_children(top, steps, count);
    }
    for (const xmlNode* node = first_element_child(top); node != nullptr;
         node = next_element(node, top)) {
        if (leads_to(node, top, steps, count)) {
            return node;
        }
    }
    return nullptr;
}

} // namespace

std::optional<Element> Element::find(std::string_view path, const NsMap& namespaces) const {
    const std::vector<Step>& steps = compile_cached(path, namespaces);
    if (!is_element()) {
        return std::nullopt;
    }
    // One step after any "." (most lookups of the readers): the first match
    // of a plain scan, without the context lists of evaluate().
    const Step* only = nullptr;
    std::size_t named_steps = 0;
    for (const Step& step : steps) {
        if (!step.self) {
            only = &step;
            ++named_steps;
        }
    }
    if (named_steps == 1) {
        if (only->descendant) {
            for (const xmlNode* node = first_element_child(m_node); node != nullptr;
                 node = next_element(node, m_node)) {
                if (matches(node, *only)) {
                    return Access::element(const_cast<xmlNode*>(node), m_document);
                }
            }
        } else {
            for (const xmlNode* child = m_node->children; child != nullptr; child = child->next) {
                if (matches(child, *only)) {
                    return Access::element(const_cast<xmlNode*>(child), m_document);
                }
            }
        }
        return std::nullopt;
    }
    // Several steps: the "." steps stand at the head only.
    const auto named =
        std::find_if(steps.begin(), steps.end(), [](const Step& step) { return !step.self; });
    if (named_steps >= 2 && static_cast<std::size_t>(steps.end() - named) == named_steps) {
        const xmlNode* found = first_match(m_node, &*named, named_steps);
        if (found == nullptr) {
            return std::nullopt;
        }
        return Access::element(const_cast<xmlNode*>(found), m_document);
    }
    const auto found = evaluate(m_node, steps, 1);
    if (found.empty()) {
        return std::nullopt;
    }
    return Access::element(const_cast<xmlNode*>(found.front()), m_document);
}

std::vector<Element> Element::findall(std::string_view path, const NsMap& namespaces) const {
    const std::vector<Step>& steps = compile_cached(path, namespaces);
    std::vector<Element> result;
    if (!is_element()) {
        return result;
    }
    for (const xmlNode* node : evaluate(m_node, steps)) {
        result.push_back(Access::element(const_cast<xmlNode*>(node), m_document));
    }
    return result;
}

std::optional<std::string> Element::findtext(std::string_view path, const NsMap& namespaces) const {
    const auto found = find(path, namespaces);
    if (!found) {
        return std::nullopt;
    }
    return found->text_or_empty();
}

} // namespace kal::xml
