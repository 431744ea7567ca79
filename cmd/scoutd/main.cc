// scoutd: the search service. Reads its command line, brings the service up in a fixed order
// and keeps running while the process that started it is alive.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "startup.h"

int main(int argc, char** argv) { return quorvel::scoutd::Run(argc, argv); }
