// Starts a meter program with piped stdin and stdout for end-to-end tests.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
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
  // Reads output until `text` appears (true), or the program has closed
  // its output or the time runs out (false).
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Whether the program has not ended yet.
  bool running();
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
  bool output_closed_ = false;
  bool exited_ = false;
  int status_ = -1;
};

// The prompt that ends a program's banner.
inline const std::string kE2EPrompt = "Type \"?\" for help\n\n>";

// Starts `program` with the arguments `args` makes for a TCP port, on a
// loopback port that was free a moment ago, and waits for `ready` in its
// output. The program takes its port before its banner; when another
// process took the port in between, it ends at once with status 1 and
// "Cannot listen on TCP port N: Address already in use", and it is started
// again on another port. The port it listens on, or 0 when it did not get
// ready (`meter` is then the last program started, its output the reason).
int e2e_start_on_a_free_port(std::unique_ptr<MeterProcess>& meter, const std::string& program,
                             const std::function<std::vector<std::string>(int port)>& args,
                             const std::string& ready = kE2EPrompt);
// The same with "-p <port>" and then `args`.
int e2e_start_on_a_free_port(std::unique_ptr<MeterProcess>& meter, const std::string& program,
                             const std::vector<std::string>& args, const std::string& ready = kE2EPrompt);
