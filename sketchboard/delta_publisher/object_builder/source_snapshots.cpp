// Readings of source feature snapshots: the root's gml:id for the
// conversion and the tree for the carry-forward, each snapshot parsed at
// most once while an export's scope of readings lives.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"

namespace kal::sketchboard::delta_publisher::detail {

struct SnapshotReadings::Entry {
    /// Holds the text, so that the payload the entry is keyed by stays alive.
    Value text;
    std::shared_ptr<ParsedSnapshot> reading;
};

namespace {

thread_local SnapshotReadings* t_active = nullptr;

/// Takes the root's name and gml:id and lets every child go as soon as it is read.
class RootOnly final : public kal::xml::StreamHandler {
public:
    explicit RootOnly(ParsedSnapshot& out) : m_out(out) {}
    void root(const kal::xml::Element& root, std::size_t, const std::string&) override {
        m_out.root_local_name = root.local_name();
        m_out.root_gml_id = strip(root.get(bound().schema_writer.ns("gml", "id")).value_or(""));
    }
    void child(const kal::xml::Element&, std::size_t, std::size_t) override {}

private:
    ParsedSnapshot& m_out;
};

std::shared_ptr<ParsedSnapshot> parse_snapshot(const Value& text, bool keep_tree) {
    auto reading = std::make_shared<ParsedSnapshot>();
    if (!text.is_str() || text.as_str().empty()) {
        return reading;
    }
    const auto config = kal::host::guarded_markup::safe_xml_parser();
    try {
        if (keep_tree) {
            auto document =
                std::make_shared<kal::xml::Document>(kal::xml::parse(text.as_str(), config));
            const auto root = document->root();
            reading->root_local_name = root.local_name();
            reading->root_gml_id =
                strip(root.get(bound().schema_writer.ns("gml", "id")).value_or(""));
            reading->document = std::move(document);
        } else {
            RootOnly handler(*reading);
            kal::xml::parse_streamed(std::string_view(text.as_str()), config, handler);
        }
        reading->parsed = true;
    } catch (const kal::XmlSyntaxError&) {
        // A snapshot the parser refuses counts as missing.
        return std::make_shared<ParsedSnapshot>();
    } catch (const kal::ValueError&) {
        // As above: counts as missing.
        return std::make_shared<ParsedSnapshot>();
    } catch (const kal::TypeError&) {
        // As above: counts as missing.
        return std::make_shared<ParsedSnapshot>();
    }
    return reading;
}

} // namespace

SnapshotReadings::SnapshotReadings() : m_previous(t_active) { t_active = this; }

SnapshotReadings::~SnapshotReadings() { t_active = m_previous; }

SnapshotReadings* SnapshotReadings::active() { return t_active; }

std::shared_ptr<const ParsedSnapshot> read_source_snapshot(const Value& text, bool keep_tree) {
    SnapshotReadings* scope = SnapshotReadings::active();
    const void* key = text.is_str() ? text.payload_address() : nullptr;
    if (!scope || !key) {
        return parse_snapshot(text, keep_tree);
    }
    auto& slot = scope->m_entries[key];
    if (slot && slot->reading &&
        (!keep_tree || slot->reading->document || !slot->reading->parsed)) {
        return slot->reading;
    }
    if (slot && slot->reading && slot->reading->parsed && keep_tree) {
        // Read before for its identifier alone; the tree is wanted now.
        auto reading = parse_snapshot(text, true);
        ++scope->m_parse_count;
        slot->reading = reading;
        return reading;
    }
    slot = std::make_shared<SnapshotReadings::Entry>();
    slot->text = text;
    slot->reading = parse_snapshot(text, keep_tree);
    ++scope->m_parse_count;
    return slot->reading;
}

void forget_source_snapshot_tree(const Value& text) {
    SnapshotReadings* scope = SnapshotReadings::active();
    if (!scope || !text.is_str()) {
        return;
    }
    const auto it = scope->m_entries.find(text.payload_address());
    if (it == scope->m_entries.end() || !it->second->reading || !it->second->reading->document) {
        return;
    }
    auto kept = std::make_shared<ParsedSnapshot>(*it->second->reading);
    kept->document.reset();
    it->second->reading = std::move(kept);
}

} // namespace kal::sketchboard::delta_publisher::detail
