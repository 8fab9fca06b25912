/*
 * Runs a program as a child process, with its stdin on one pipe and its stdout and stderr together
 * on another, and starts it on a loopback port. No thread reads the output: it gathers in one
 * growing buffer only while a caller waits for text or for the exit. The child is reaped once, and
 * the stored status answers later calls and tells the destructor whether there is still a process
 * to kill.
 */
#include "meter_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/loopback.h"

MeterProcess::MeterProcess(const std::string& program, const std::vector<std::string>& args) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe");
  ::signal(SIGPIPE, SIG_IGN);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(out_pipe[1], STDERR_FILENO);
    // A write end of stdin left open here would keep the child from seeing end of file after
    // close_stdin().
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent, and wait_exit() then returns 127.
    _exit(127);
  }
  // With the parent's copy of the write end closed, read() returns 0 once the child side has
  // closed its output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  in_ = in_pipe[1];
  outfd_ = out_pipe[0];
  // Lets read_available() drain until read() fails for lack of data instead of blocking there.
  fcntl(outfd_, F_SETFL, fcntl(outfd_, F_GETFL) | O_NONBLOCK);
}

MeterProcess::~MeterProcess() {
  // After reaping, the pid may belong to another process, so it must not be signalled.
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (in_ >= 0) close(in_);
  if (outfd_ >= 0) close(outfd_);
}

void MeterProcess::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void MeterProcess::close_stdin() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void MeterProcess::signal(int sig) { kill(pid_, sig); }

void MeterProcess::read_available(int timeout_ms) {
  pollfd p{outfd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char buf[4096];
  for (;;) {
    ssize_t n = read(outfd_, buf, sizeof buf);
    if (n == 0) output_closed_ = true;
    if (n <= 0) return;
    out_.append(buf, static_cast<std::size_t>(n));
  }
}

bool MeterProcess::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  // Searches everything since the start, so text that came before this call matches at once.
  while (out_.find(text) == std::string::npos) {
    if (output_closed_ || std::chrono::steady_clock::now() >= until) return false;
    read_available(50);
  }
  return true;
}

bool MeterProcess::running() {
  if (!exited_) wait_exit(std::chrono::milliseconds(0));
  return !exited_;
}

int MeterProcess::wait_exit(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!exited_) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() >= until) return -1;
    // Draining while waiting keeps a child with much output from blocking on a full pipe and never
    // ending.
    read_available(20);
  }
  // Picks up what was written between the last read and the exit.
  read_available(0);
  return status_;
}

int e2e_start_on_a_free_port(std::unique_ptr<MeterProcess>& meter, const std::string& program,
                             const std::function<std::vector<std::string>(int port)>& args, const std::string& ready) {
  bool started = false;
  const int port = loopback_take_port([&](int candidate) {
    meter = std::make_unique<MeterProcess>(program, args(candidate));
    started = meter->wait_for(ready);
    const std::string taken = "Cannot listen on TCP port " + std::to_string(candidate) + ": Address already in use\n";
    // Only a port taken in between is tried again.
    return started || meter->wait_exit() != 1 || meter->output() != taken;
  });
  return started ? port : 0;
}

int e2e_start_on_a_free_port(std::unique_ptr<MeterProcess>& meter, const std::string& program,
                             const std::vector<std::string>& args, const std::string& ready) {
  return e2e_start_on_a_free_port(
      meter, program,
      [&args](int port) {
        std::vector<std::string> all = {"-p", std::to_string(port)};
        all.insert(all.end(), args.begin(), args.end());
        return all;
      },
      ready);
}
