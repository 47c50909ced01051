// pramix-fw: reads and resets Pramix devices from the command line.

#include "app/FwCommandLine.h"

#include <iostream>

int main(int argc, char** argv) {
    return RunFwCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
