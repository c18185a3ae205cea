/*
 * Runs the agent over socket_runtime, installing no observers, and exits with its status.
 */
#include "agent/turn_loop.h"
#include "link/connection.h"

int main() { return run_agent(socket_runtime); }
