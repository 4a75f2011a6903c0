// The hold of a store run on its project database as its one writer.

#include "dossier_core/store/store.hpp"

namespace kal::dossier_core::detail {

namespace {

std::string database_of(db::DbSession& session) {
    return session.engine() ? session.engine()->database_path() : std::string();
}

} // namespace

WriterHold WriterHold::take(db::DbSession& session) {
    return WriterHold(db::WriterGate::take(database_of(session)));
}

WriterHold WriterHold::take_for_reading(db::DbSession& session) {
    return WriterHold(db::WriterGate::try_take(database_of(session)));
}

} // namespace kal::dossier_core::detail
