/*
 * Hands the arguments after the first to run_tool and returns its result.
 */
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/entry.h"

int tavrosel::platform::program_main(const std::vector<std::string>& argv) {
    // For an empty argv, begin() + 1 would step past the end.
    const std::vector<std::string> args(argv.size() > 1 ? argv.begin() + 1 : argv.end(),
                                        argv.end());
    return tavrosel::tool::run_tool(args, std::cout, std::cerr);
}
