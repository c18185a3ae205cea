// NAME-replay TRANSCRIPT [options]: plays a recorded match's states through
// the player NAME was built with (player_programs/replay/program.cpp).
#include "player_programs/replay/program.h"

int main(int argc, char** argv) { return replay::run_program(argc, argv); }
