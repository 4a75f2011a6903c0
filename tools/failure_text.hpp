#pragma once

// The text a command prints for a failure it caught.  The run-time kinds
// (a value of the wrong kind, a missing item or attribute) carry texts of
// the runtime ("expected dict, got int", "list index out of range"); they
// are told in Polish first, the runtime's text after, so that no such text
// stands alone before a user.

#include <exception>
#include <string>

namespace kal::tools {

/// The message of `failure`: its own text for the error kinds that carry a
/// sentence for the user (a refusal that names a window of the application,
/// or a project id the database lacks, followed on its own line by this
/// host's sentence naming the options or the command that help); for TypeError, LookupError
/// (KeyError, IndexError) and AttributeError the sentence "dane wejsciowe maja wartosc zlego
/// rodzaju albo brakuje w nich pozycji (<text>)".
std::string failure_text(const std::exception& failure);

} // namespace kal::tools
