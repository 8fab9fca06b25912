// Runs a command line for an end-to-end test, as a user's shell would.
#pragma once
#include <cstdio>
#include <string>

// Its output (stdout and stderr), or "" when it cannot run.
inline std::string e2e_command_output(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  ::pclose(p);
  return out;
}
