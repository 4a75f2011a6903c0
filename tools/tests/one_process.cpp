// kal_one_process COMMAND ARGS... [--then COMMAND ARGS...]...: the commands of
// the host run one after another in one process, as `kalviron demo` runs its
// steps, so that a check can compare what a command writes after others ran
// with what it writes in a process of its own.  Stops at the first command
// that exits other than 0, with its exit status.

#include <iostream>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "tools/commands.hpp"

int main(int argc, char** argv) {
    using namespace kal::tools;
    std::vector<std::vector<std::string>> runs(1);
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--then") {
            runs.emplace_back();
        } else {
            runs.back().emplace_back(argv[i]);
        }
    }
    register_host_standins();
    for (const auto& run : runs) {
        int rc = 2;
        bool found = false;
        for (const auto& command : commands()) {
            if (!run.empty() && command.name == run.front()) {
                found = true;
                rc = command.run(std::vector<std::string>(run.begin() + 1, run.end()));
                break;
            }
        }
        kal::console::flush();
        if (!found) {
            std::cerr << "kal_one_process: nieznane polecenie '" << (run.empty() ? "" : run.front())
                      << "'\n";
        }
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}
