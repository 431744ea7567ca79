#pragma once
// Loopback ports as the helper programs' clients see them: free, or held by one
// process (reservations: port_reservations.h).

namespace quorvel::extract::remote::client {

// True when a TCP listener can be opened on 127.0.0.1:port right now (the listener is closed
// again at once). Address and port are never shared (no SO_REUSEADDR or SO_REUSEPORT).
bool CanListen(int port);

// True when the process pid itself holds a socket listening on 127.0.0.1:port (or on every
// address at that port). Another program that took the port first does not count.
bool ListensOn(int pid, int port);

}  // namespace quorvel::extract::remote::client
