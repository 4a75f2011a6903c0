// Freshness of the GML data cached in a project.

#include "dossier_core/source_checks.hpp"

#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "common/core/errors.hpp"
#include "common/sys/hash.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/tables_internal.hpp"

namespace kal::dossier_core {

namespace {

// Hands out a parcel list cached in a project record only while the GML file it came from still
// has the same content. A flag picks the columns of the new state or of the state before the
// division. The shared check then decodes the cached text, takes the one SHA-256 stamp its records
// agree on and compares it with the digest of the file now on disk. Each check made here that
// fails throws a ValueError with a Polish message, so a returned list has passed them all.
struct CachedSource {
    std::string_view data_column;
    std::string_view path_column;
    std::string_view label;
};

constexpr CachedSource STAN_NOWY = {"gml_stan_nowy_data", "gml_stan_nowy_path", "GML stanu nowego"};
constexpr CachedSource PRZED_PODZIALEM = {"gml_przed_podzialem_data", "gml_przed_podzialem_path",
                                          "GML przed podzialem"};

/// The cached list of a column's text and its stamp: the one stamp its
/// records carry, or "" when they carry none or disagree.
std::pair<Value, std::string> list_and_stamp(const Value& data_json) {
    Value items;
    // Only text is accepted: a list that is already decoded is refused like damaged data.
    if (!data_json.is_str()) {
        throw ValueError("Dane GML zapisane w projekcie sa uszkodzone.");
    }
    try {
        items = json::parse(data_json.as_str().empty() ? std::string_view("[]")
                                                       : std::string_view(data_json.as_str()));
    } catch (const JsonDecodeError&) {
        throw ValueError("Dane GML zapisane w projekcie sa uszkodzone.", std::current_exception());
    }
    if (!items.is_list()) {
        throw ValueError("Dane GML zapisane w projekcie nie sa lista dzialek.");
    }
    // A set folds equal stamps together: records stamped A, A and blank leave {A} and give A,
    // while A and B leave two entries and give "". A record without a stamp does not count against
    // the others.
    std::set<std::string> stamps;
    for (const Value& item : items.elements()) {
        if (!item.is_map()) {
            continue;
        }
        std::string stamp = py::trimmed_text(item.get_or(detail::OPERAT_GML_SOURCE_SHA256));
        if (!stamp.empty()) {
            stamps.insert(std::move(stamp));
        }
    }
    return {std::move(items), stamps.size() == 1 ? *stamps.begin() : std::string()};
}

} // namespace

Value wymagaj_aktualnego_zrodla_gml(const RecordRef& projekt,
                                    const WymagajAktualnegoZrodlaGmlOptions& options) {
    const CachedSource& source = options.przed_podzialem ? PRZED_PODZIALEM : STAN_NOWY;
    const std::string label(source.label);
    const Value data = projekt.get_or(source.data_column);
    if (!py::truthy(data)) {
        throw ValueError("Brak danych " + label + ". Wczytaj ponownie plik GML do projektu.");
    }
    const std::string path = py::trimmed_text(projekt.get_or(source.path_column));
    if (path.empty()) {
        throw ValueError("Brak pliku zrodlowego dla " + label +
                         ". Usun zapisane dane i wczytaj GML ponownie.");
    }
    // The data are read before the file is looked at.
    auto [items, stamp] = list_and_stamp(data);
    // With the error code the test does not throw, so a path that cannot be examined is reported
    // as missing, as is a directory.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw ValueError("Plik zrodlowy " + label + " nie istnieje: " + path +
                         ". Wczytaj aktualny GML ponownie.");
    }
    if (stamp.empty()) {
        // A list stored without a stamp cannot be confirmed against its file.
        throw ValueError("Zapisane dane " + label +
                         " nie maja odcisku, a ich zgodnosci z aktualnym plikiem zrodlowym nie "
                         "mozna potwierdzic. "
                         "Wczytaj aktualny GML ponownie.");
    }
    if (hash::sha256_file_hex(path) != stamp) {
        throw ValueError("Plik zrodlowy " + label +
                         " zmienil sie od ostatniego wczytania. Wczytaj GML ponownie i wykonaj "
                         "mapowanie od nowa.");
    }
    // A structured binding is not moved by a plain return, so std::move is what keeps the list
    // from being copied.
    return std::move(items);
}

// The state before the division wins when both columns are filled, and the bool is true for it.
// Only a filled column decides: if that source then fails its check, the error goes to the caller
// and the new state is not tried instead.
std::pair<Value, bool> wymagaj_aktualnego_zrodla_wzde_dzialek(const RecordRef& projekt) {
    if (py::truthy(projekt.get_or("gml_przed_podzialem_data"))) {
        WymagajAktualnegoZrodlaGmlOptions options;
        options.przed_podzialem = true;
        return {wymagaj_aktualnego_zrodla_gml(projekt, options), true};
    }
    if (py::truthy(projekt.get_or("gml_stan_nowy_data"))) {
        return {wymagaj_aktualnego_zrodla_gml(projekt), false};
    }
    throw ValueError("Brak danych GML dla WZDE dzialek. Wczytaj GML przed podzialem lub GML po "
                     "podziale do projektu.");
}

} // namespace kal::dossier_core
