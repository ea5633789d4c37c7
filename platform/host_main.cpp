// The program's entry point on the host.
#include "platform/private/host_paths.h"

int main(int argc, char** argv) { return run_with_host_arguments(argc, argv); }
