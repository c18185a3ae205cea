// An optional observer of every byte the connection moves, for a program
// that records its matches (NAME-recorder). The agent itself installs none,
// and then each transfer costs one test of a null pointer.
//
// Calls come on the thread that moves the bytes (the turn loop's), right
// after the system call, so an observer must only take note and return: the
// step's deadline does not wait for it.
#pragma once

class wire_tap {
 public:
  virtual void connected() = 0;                             // a connection was made
  virtual void received(const char* data, int length) = 0;  // bytes as they arrived
  virtual void receive_ended(bool orderly) = 0;  // the server closed (orderly) or it failed
  virtual void sent(const char* data, int length) = 0;  // bytes the system took
  virtual void closed() = 0;                            // the agent closed the connection

 protected:
  ~wire_tap() = default;
};

// Installed before the run starts and left alone while it runs.
extern wire_tap* active_wire_tap;
