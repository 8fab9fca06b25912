// Program entry: options, start-up, banner, threads, console and shut-down.
#pragma once

int MAIN_run(int argc, char** argv);
