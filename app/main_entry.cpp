/*
 * Passes the command line to MAIN_run, whose result becomes the exit status.
 */
#include "app/main.h"

int main(int argc, char** argv) { return MAIN_run(argc, argv); }
