#include "host/main.h"

int MAIN_run(int, char**) { return 0; }
