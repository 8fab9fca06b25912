// Starts a meter program with piped stdin and stdout for end-to-end tests.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class MeterProcess {
 public:
  MeterProcess(const std::string& program, const std::vector<std::string>& args);
  ~MeterProcess();
  MeterProcess(const MeterProcess&) = delete;
  MeterProcess& operator=(const MeterProcess&) = delete;

  void send(const std::string& bytes);
  void close_stdin();
  void signal(int sig);
  // Reads output until `text` appears (true) or the time runs out (false).
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits for the program to end; returns its exit status, or -1 on a
  // time-out or when it ended by a signal.
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  const std::string& output() const { return out_; }
  pid_t pid() const { return pid_; }

 private:
  void read_available(int timeout_ms);
  pid_t pid_ = -1;
  int in_ = -1;
  int outfd_ = -1;
  std::string out_;
  bool exited_ = false;
  int status_ = -1;
};

// A free TCP port on the loopback interface.
int e2e_free_port();
