// The kinds of `kalviron document` and the table of document types: the
// kinds registered are the kinds of the table, each registered once, and
// --save stores each under the type of its row and, without --nazwa, its
// row's default name (`saved_document_kind`).

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dossier_core/document_types.hpp"
#include "tools/document_kinds.hpp"
#include "tools/document_save.hpp"

namespace kal::tools {
namespace {

namespace dc = kal::dossier_core;

/// The names of the kinds registered, one-file kinds and set kinds alike.
std::multiset<std::string> registered_kinds() {
    std::multiset<std::string> names;
    for (const DocumentKind& kind : document_kinds()) {
        names.insert(kind.name);
    }
    for (const DocumentSetKind& kind : document_set_kinds()) {
        names.insert(kind.name);
    }
    return names;
}

TEST(DocumentKinds, TheKindsRegisteredAreTheKindsOfTheTable) {
    const std::multiset<std::string> registered = registered_kinds();
    for (const std::string& name : registered) {
        EXPECT_EQ(registered.count(name), 1U) << name;
    }
    std::set<std::string> in_table;
    for (const dc::DocumentTypeRow& type : dc::document_types()) {
        for (const dc::DocumentKindRow& row : type.kinds) {
            in_table.emplace(row.kind);
        }
    }
    EXPECT_EQ(std::set<std::string>(registered.begin(), registered.end()), in_table);
}

TEST(DocumentKinds, SaveStoresTheTypeAndTheDefaultNameOfTheKind) {
    using Stored = std::pair<std::string, std::string>;
    const std::map<std::string, Stored> expected = {
        {"okladka", {"okladka", "Okładka"}},
        {"spis-tresci", {"spis", "Spis treści"}},
        {"sprawozdanie", {"sprawozdanie", "Sprawozdanie techniczne"}},
        {"wzde-dzialki", {"wzde_dzialka", "Wykaz zmian danych ewidencyjnych działek"}},
        {"wzde-dzialka-rysunek",
         {"wzde_dzialka", "Wykaz zmian danych ewidencyjnych działki z rysunku"}},
        {"wzde-podzial-rysunek",
         {"wzde_dzialka", "Wykaz zmian danych ewidencyjnych podziału działki z rysunku"}},
        {"wzde-budynek", {"wzde_budynek", "Wykaz zmian danych ewidencyjnych budynku"}},
        {"wzde-budynek-rysunek",
         {"wzde_budynek", "Wykaz zmian danych ewidencyjnych budynku z rysunku"}},
        {"wzde-punkty", {"wzde_punkt", "Wykaz zmian danych ewidencyjnych punktów"}},
        {"wzde-punkty-multi", {"wzde_punkt", "Wykaz zmian danych ewidencyjnych punktów"}},
        {"wykaz-gruntowy", {"wykaz_gruntowy", "Wykaz zmian gruntowych"}},
        {"wykaz-szczegolow", {"wykaz_szczegolow", "Wykaz współrzędnych punktów szczegółów"}},
        {"wykaz-egib", {"wykaz_punktow_egib", "Wykaz współrzędnych punktów EGiB"}},
    };
    const std::multiset<std::string> registered = registered_kinds();
    for (const std::string& kind : registered) {
        const auto stored = expected.find(kind);
        ASSERT_NE(stored, expected.end()) << "no expected row for " << kind;
        EXPECT_EQ(saved_document_kind(kind), std::optional<Stored>(stored->second)) << kind;
    }
    EXPECT_EQ(registered.size(), expected.size());
    // Neither a stored type nor another spelling of a kind is a kind.
    for (const char* unknown : {"wzde_dzialka", "spis", "Okladka", "wzde-punkty ", ""}) {
        EXPECT_EQ(saved_document_kind(unknown), std::nullopt) << unknown;
    }
}

} // namespace
} // namespace kal::tools
