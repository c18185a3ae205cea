#include "agent/turn_loop.h"

int main() { return run_client(); }
