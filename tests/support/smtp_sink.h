// python3-aiosmtpd with its Mailbox handler on a free loopback port, for
// the tests of the e-mail task: each mail it takes is kept in a maildir and
// read back as the sink stored it (X-MailFrom and X-RcptTo lines first).
#pragma once
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/loopback.h"
#include "support/wait_until.h"

extern char** environ;

class SmtpSink {
 public:
  SmtpSink() {
    char pattern[] = "/tmp/meter_smtp_XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) return;
    dir_ = made;
    port_ = loopback_take_port([this](int port) { return start(port); });
  }
  ~SmtpSink() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;
  int port() const { return port_; }
  // The files of the mails received, in the order the maildir named them
  // (its names begin with the time of arrival).
  std::vector<std::string> mail_files() const {
    std::vector<std::string> out;
    const std::string folder = dir_ + "/mail/new";
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) return out;
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') out.push_back(folder + "/" + e->d_name);
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
  }
  // The mails received, as the maildir keeps them.
  std::vector<std::string> mails() const {
    std::vector<std::string> out;
    for (const std::string& file : mail_files()) {
      std::ifstream f(file);
      std::stringstream s;
      s << f.rdbuf();
      out.push_back(s.str());
    }
    return out;
  }

 private:
  bool start(int port) {
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    const std::string mail = dir_ + "/mail";
    std::vector<std::string> args = {"/usr/bin/python3",          "-m", "aiosmtpd", "-n", "-l", listen, "-c",
                                     "aiosmtpd.handlers.Mailbox", mail};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Ready once it accepts; gone when the port was taken meanwhile.
    const bool up = fixture::wait_until([&] {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return true;
      const int fd = loopback_connect(port);
      if (fd < 0) return false;
      ::close(fd);
      return true;
    });
    if (up && ::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};
