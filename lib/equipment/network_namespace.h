// A network of one's own: a process that plays on port 8888 beside others
// doing the same (matches played at once, end-to-end tests run side by side)
// moves into a network namespace of its own first, with its own loopback.
#pragma once

#include <string>

namespace equipment {

// Moves the calling process, which must have no other thread yet, into a new
// network namespace (as root; otherwise inside a new user namespace, where
// the kernel lets anyone make one) and brings its loopback up. "" when done,
// else why not, as in "unshare: Operation not permitted". Programs it starts
// afterwards share its network.
std::string enter_own_network();

// Whether this machine lets a process of this user have a network of its
// own: "" when it does, else why not. Tried in a child process, so that the
// caller stays where it is.
std::string own_network_refused();

}  // namespace equipment
