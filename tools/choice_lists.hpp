#pragma once

// The pre-export choice lists that `kalviron choices` prints.  Each source
// file of tools/ that offers a list registers it with a static
// ChoiceListRegistration; the command prints them in ascending `order`.

#include <functional>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"

namespace kal::tools {

struct ChoiceList {
    /// The name the list is printed under (the entry point's name).
    std::string name;
    /// Position among the lists (parcels 100-199, buildings 200-299, ...).
    int order = 0;
    /// The rows for the entities and the subject parcels given on the command line.
    std::function<std::vector<Value>(const sketchboard::delta_publisher::EntityList&,
                                     const sketchboard::delta_publisher::SubjectSet&)>
        rows;
    /// The list reads the entities hydrated from the base GML (--base), not the file's own.
    bool reads_base = false;
};

std::vector<ChoiceList>& choice_lists();

struct ChoiceListRegistration {
    explicit ChoiceListRegistration(ChoiceList list) { choice_lists().push_back(std::move(list)); }
};

} // namespace kal::tools
