// What the commands over one input file share in reading their arguments.

#include "tools/file_args.hpp"

#include <iostream>
#include <utility>

namespace kal::tools {

bool take_input_file(std::string_view command, const std::string& arg, std::string& path) {
    // An empty path means that no file is taken yet, so once "a.gml" is held a second "b.gml" is
    // refused. Only a leading "--" marks an option; "-x" is taken as a file name.
    if (path.empty() && arg.rfind("--", 0) != 0) {
        path = arg;
        return true;
    }
    std::cerr << "kalviron " << command << ": nieznany lub nadmiarowy argument: " << arg << "\n";
    return false;
}

OptionRow scale_row(std::string missing) {
    return {.name = "--scale",
            .placeholder = "N",
            .may_be_empty = true,
            .missing = std::move(missing),
            .check = [](const std::string& value) -> std::optional<std::string> {
                if (const auto scale = whole_number(value); scale && *scale > 0) {
                    return std::nullopt;
                }
                return "skala musi być liczbą całkowitą dodatnią, podano: " + value;
            }};
}

std::optional<long long> scale_denominator(std::string_view command, const std::string& value) {
    // Eighteen digits stay below the long long maximum of about 9.2e18, so stoll cannot overflow.
    // The digit test keeps out signs, blanks and trailing text, which stoll alone would accept:
    // "000500" gives 500, "500m" nothing.
    const bool digits = !value.empty() && value.size() <= 18 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) {
        std::cerr << "kalviron " << command
                  << ": skala musi być liczbą całkowitą dodatnią, podano: " << value << "\n";
        return std::nullopt;
    }
    return std::stoll(value);
}

} // namespace kal::tools
