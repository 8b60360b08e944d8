// orv-render: renders a Standard MIDI File through the synthesizer to WAV.

#include <iostream>
#include <string>
#include <vector>

#include "OfflineRender_TOOLS.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return OrvTools::runRender(args, std::cout, std::cerr);
}
