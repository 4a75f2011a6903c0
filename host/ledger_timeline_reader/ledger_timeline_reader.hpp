#pragma once

// Stand-in of the host's module `ledger_timeline_reader`: the dated states of
// a cadastral parcel in the register file that holds it.
//
// Rules of this stand-in (the host owns the real ones): the states of a
// parcel are the parcel elements of the identifier index that share its
// local identifier (lokalnyId), each with its identifier and the start and
// end of its version, ordered by the start of the version; a parcel without
// a local identifier, or whose states carry no date, has no history (null).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "common/xml/element.hpp"

namespace kal::host::ledger_timeline_reader {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "ledger_timeline_reader";

/// The identifier index of a register file: identifier and element, in the
/// order the identifiers were first met.
using IdEntries = std::vector<std::pair<std::string, xml::Element>>;

class EgibHistoryExtractor {
public:
    EgibHistoryExtractor(const xml::Element& root, const IdEntries& id_map,
                         const xml::NsMap& ns_map, const Value& source_metadata);

    /// The history of `parcel`: a map of "lokalny_id", "zrodlo" (the "path"
    /// of the source metadata, "" without one) and "stany" (the states in version order, each a map
    /// of "gml_id", "start_wersja_obiekt", "koniec_wersja_obiekt"), or null when the parcel has no
    /// history (see above).
    Value extract_for_parcel(const xml::Element& parcel) const;

private:
    std::map<std::string, std::vector<Value>> m_states;
    std::string m_source;
};

/// The module object registered under MODULE_NAME (`make_extractor` is the
/// class EgibHistoryExtractor); a test may blank the member to reproduce a host that lacks the
/// name.
struct Api {
    std::function<std::shared_ptr<ledger_timeline_reader::EgibHistoryExtractor>(
        const xml::Element&, const IdEntries&, const xml::NsMap&, const Value&)>
        make_extractor = [](const xml::Element& root, const IdEntries& id_map,
                            const xml::NsMap& ns_map, const Value& source_metadata) {
            return std::make_shared<ledger_timeline_reader::EgibHistoryExtractor>(
                root, id_map, ns_map, source_metadata);
        };
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::ledger_timeline_reader
