// The keys of EGiB list points, their merge without duplicates, the
// normalised operat number and the test whether a point names the work.

#include <string>
#include <unordered_set>
#include <utility>

#include "common/core/errors.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"

namespace kal::dossier_core {

namespace {

/// A point's field for the identity key: its value, null when absent.
Value field_or_null(const Value& pkt, std::string_view name) {
    const Value* value = pkt.find(name);
    return value == nullptr ? Value() : *value;
}

/// A coordinate of the key: an absent field counts as 0.
std::optional<double> key_coordinate(const Value& pkt, std::string_view name) {
    const Value* value = pkt.find(name);
    if (value == nullptr) {
        return 0.0;
    }
    return coordinate_number(*value);
}

/// The source-material attributes, in the order they are examined.
constexpr const char* kOperatFields[] = {"operat", "nr_w_operacie", "oznWMaterialeZrodlowym",
                                         "ozn_w_materiale_zrodlowym", "ozn_materialu_zrodlowego"};

bool is_ascii_digit_or_letter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

} // namespace

bool operator==(const IdentityKey& a, const IdentityKey& b) {
    return py::py_eq(a.full_id, b.full_id) && py::py_eq(a.id_punktu, b.id_punktu) &&
           py::py_eq(a.nr_w_operacie, b.nr_w_operacie);
}

std::size_t KluczPunktuWykazuEgibHash::operator()(const KluczPunktuWykazuEgib& key) const {
    if (const CoordinateKey* coordinates = std::get_if<CoordinateKey>(&key)) {
        return CoordinateKeyHash{}(*coordinates);
    }
    const IdentityKey& identity = std::get<IdentityKey>(key);
    std::size_t hash = 0;
    try {
        hash = py::py_hash(identity.full_id);
        for (const Value* member : {&identity.id_punktu, &identity.nr_w_operacie}) {
            hash ^= py::py_hash(*member) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
        }
    } catch (const TypeError& error) {
        throw TypeError(
            "Punkt wykazu EGiB bez odczytywalnych współrzędnych ma full_id, id_punktu lub "
            "nr_w_operacie innego rodzaju niż tekst albo liczba (" +
            std::string(error.what()) + ")");
    }
    // Keep the two forms apart even where the hashes would meet.
    return hash ^ 0x5bd1e995U;
}

namespace detail {

KluczPunktuWykazuEgib klucz_punktu_wykazu_egib(const Value& pkt) {
    if (!pkt.is_map()) {
        throw TypeError("Punkt wykazu EGiB nie jest rekordem (" + py::rodzaj_wartosci(pkt) + ")");
    }
    const std::optional<double> x = key_coordinate(pkt, "x");
    const std::optional<double> y = x ? key_coordinate(pkt, "y") : std::nullopt;
    if (x && y) {
        return coordinate_key(*x, *y);
    }
    return IdentityKey{field_or_null(pkt, "full_id"), field_or_null(pkt, "id_punktu"),
                       field_or_null(pkt, "nr_w_operacie")};
}

Value scal_unikalne_punkty_wykazu_egib(const std::vector<Value>& listy_punktow) {
    Value wynik = Value::list();
    std::unordered_set<KluczPunktuWykazuEgib, KluczPunktuWykazuEgibHash> widziane;
    for (const Value& lista : listy_punktow) {
        if (lista.is_none()) {
            continue;
        }
        for (const Value& pkt : lista.elements()) {
            if (widziane.insert(klucz_punktu_wykazu_egib(pkt)).second) {
                wynik.push_back(pkt);
            }
        }
    }
    return wynik;
}

std::string normalizuj_id_operatu_wykazu_egib(const Value& wartosc) {
    // The boundary tests look at ASCII digits only; inside, \d and \D take
    // any decimal digit of the text's script.
    static const re::Regex pattern(R"((?:^|[^0-9])6640\D+(\d+)\D+(\d{4})(?:$|[^0-9]))");
    const std::string tekst =
        py::truthy(wartosc) ? text::lower(py::py_str(wartosc)) : std::string();
    if (const std::optional<re::Match> match = pattern.search(tekst)) {
        return "6640" + match->group(1).value_or("") + match->group(2).value_or("");
    }
    std::string wynik;
    for (const char c : tekst) {
        if (is_ascii_digit_or_letter(c)) {
            wynik.push_back(c);
        }
    }
    return wynik;
}

bool punkt_pasuje_do_operatu_wykazu_egib(const Value& pkt, std::string_view numer_operatu) {
    if (numer_operatu.empty()) {
        return true;
    }
    if (!pkt.is_map()) {
        return false;
    }
    for (const char* name : kOperatFields) {
        const Value* value = pkt.find(name);
        if (value == nullptr || value->is_none()) {
            continue;
        }
        if (value->is_str() && (value->as_str().empty() || value->as_str() == "-")) {
            continue;
        }
        if (normalizuj_id_operatu_wykazu_egib(*value) == numer_operatu) {
            return true;
        }
    }
    return false;
}

} // namespace detail

} // namespace kal::dossier_core
