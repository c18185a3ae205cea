// NAME-recorder FILE: the agent NAME that also records its match
// (player_programs/recorder/program.cpp).
#include "player_programs/recorder/program.h"

int main(int argc, char** argv) { return recorder::run_program(argc, argv); }
