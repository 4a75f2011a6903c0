#pragma once

// Subcommands of the command-line host.  Each source file of tools/ that
// offers a subcommand registers it with a static CommandRegistration.

#include <functional>
#include <string>
#include <vector>

namespace kal::tools {

struct Command {
    std::string name;
    std::string usage;   // arguments, as shown in the help
    std::string summary; // one line of help
    std::function<int(const std::vector<std::string>& args)> run;
    /// Called by "demo" with the examples folder; null when the command has no demo step.
    std::function<int(const std::string& examples_dir)> demo;
};

std::vector<Command>& commands();

struct CommandRegistration {
    explicit CommandRegistration(Command command) { commands().push_back(std::move(command)); }
};

/// Registers the host's stand-ins for every host module the deliverables bind.
void register_host_standins();

} // namespace kal::tools
