// pramix-fw: reads, resets and updates Pramix devices from the command line.

#include "app/FwCommandLine.h"

#include <unistd.h>

#include <iostream>

int main(int argc, char** argv) {
    return RunFwCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                            isatty(STDERR_FILENO) == 1);
}
