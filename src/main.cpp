#include "lib/startup.h"

// Command-line arguments are never read.
int main(int, char**) { return velmora::shell::runtimeStart(&velmora::shell::appMain); }
