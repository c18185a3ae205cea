// The three operations through which the turn loop takes part in the
// exchange with the server (layouts.h has the messages themselves).
#pragma once

#include "link/layouts.h"

// Receives the grid message and acknowledges it, connecting first if need
// be. True when both grids arrived and the acknowledgement was sent.
bool receive_grids(grids_message& grids);

// receive_state's two results. It answers "stop?", not "received?", so a
// caller compares with these instead of reading a bare true or false.
inline constexpr bool STATE_STOP = true;       // the exchange ended or failed
inline constexpr bool STATE_CONTINUE = false;  // a whole state with a body was read

// Receives one state message, connecting first if need be: STATE_STOP when
// the server ended the exchange or the exchange failed, STATE_CONTINUE when
// a whole state with a body was read. Each value is placed as it arrives:
// state.extra is set from any header that arrived, before its status is
// looked at.
bool receive_state(state_message& state);

// Sends one step message. Failures are printed, not returned: a broken
// connection shows up in the next receive_state.
void send_step(step_pair step);
