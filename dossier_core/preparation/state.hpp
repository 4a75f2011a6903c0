#pragma once

// The module's state: the document date of the current generation (per
// thread) and the two warning lists the host reads.

#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::dossier_core {

/// Scope that sets the document date for its lifetime (the name is the
/// module's own).  The date is the text form of `tekst` without surrounding
/// white space (absent or empty: the empty text); the earlier date returns
/// when the scope ends, by an error too.  Scopes nest; each thread has its own
/// date.
class ustaw_date_dokumentu {
public:
    explicit ustaw_date_dokumentu(const Value& tekst);
    ~ustaw_date_dokumentu();
    ustaw_date_dokumentu(const ustaw_date_dokumentu&) = delete;
    ustaw_date_dokumentu& operator=(const ustaw_date_dokumentu&) = delete;
    ustaw_date_dokumentu(ustaw_date_dokumentu&&) = delete;
    ustaw_date_dokumentu& operator=(ustaw_date_dokumentu&&) = delete;

private:
    std::string m_previous;
};

/// The document date of the current scope, or today's date as "%d.%m.%Y"
/// when none is set.
std::string data_dokumentu();

/// The warnings of the last technical report, in order; empties the list.
std::vector<std::string> pobierz_ostrzezenia_sprawozdania();

/// The building-outline warnings of every generation since the last call,
/// in order; empties the list.
std::vector<std::string> pobierz_ostrzezenia_wzde_budynku();

} // namespace kal::dossier_core
