// A fleet of idle meters on this machine: starts N instances of a program,
// each with its own TCP port (-p) and viewer identifier (-i), checks that
// each answers one VYN read (at most 16 start at once), leaves them idle
// (nothing connected) for a while and measures what each costs, then stops
// each by its process id (SIGTERM, the orderly end) and waits for it.
//
//   fleet [-n instances] [-s idle seconds] [-x program] [-- program options]
//
// Options after "--" go to each instance (for example "-- -n", the meter
// without its default framework).
//
// Per instance, over the idle spell: processor time (utime + stime of
// /proc/<pid>/stat, and the threads' run time from their schedstat, which
// counts in nanoseconds), wake-ups (context switches of all its threads)
// and, at the end, its resident size (VmRSS) and proportional share (Pss:
// the pages it shares with the other instances, the program's code above
// all, divided among them).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/vyn_client.h"

#ifndef FLEET_DEFAULT_PROGRAM
#define FLEET_DEFAULT_PROGRAM "offline_meter_a"
#endif

namespace {

constexpr uint16_t kCheckRegister = 29158;  // the Event Log Controller's depth
constexpr auto kStartLimit = std::chrono::seconds(120);
constexpr std::size_t kStarting = 16;
constexpr auto kStopLimit = std::chrono::seconds(60);

volatile sig_atomic_t interrupted = 0;
void on_interrupt(int) { interrupted = 1; }

struct Instance {
  pid_t pid = -1;
  int port = 0;
  std::string id;
  bool answered = false;
  // Samples at the start and the end of the idle spell.
  double cpu_ticks[2] = {0, 0};
  double run_ns[2] = {0, 0};
  double switches[2] = {0, 0};
  double rss_kb = 0;
  double pss_kb = 0;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The value after `key` in a "key: value" file (0 when missing).
double field_of(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size());
  return 0;
}

std::vector<std::string> threads_of(pid_t pid) {
  std::vector<std::string> out;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  return out;
}

void sample(Instance& m, int k) {
  // utime and stime: fields 14 and 15, counted after the command's ")".
  const std::string stat = read_file("/proc/" + std::to_string(m.pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close != std::string::npos) {
    std::istringstream in(stat.substr(close + 2));
    std::string f;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && (in >> f); ++i) {
      if (i == 14) utime = std::atof(f.c_str());
      if (i == 15) stime = std::atof(f.c_str());
    }
    m.cpu_ticks[k] = utime + stime;
  }
  double run = 0, switches = 0;
  for (const std::string& t : threads_of(m.pid)) {
    run += std::atof(read_file(t + "/schedstat").c_str());
    const std::string status = read_file(t + "/status");
    switches += field_of(status, "voluntary_ctxt_switches:") + field_of(status, "nonvoluntary_ctxt_switches:");
  }
  m.run_ns[k] = run;
  m.switches[k] = switches;
  if (k == 1) {
    m.rss_kb = field_of(read_file("/proc/" + std::to_string(m.pid) + "/status"), "VmRSS:");
    m.pss_kb = field_of(read_file("/proc/" + std::to_string(m.pid) + "/smaps_rollup"), "Pss:");
  }
}

pid_t spawn(const std::string& program, const std::vector<std::string>& extra, const Instance& m) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The instance ends with the fleet, however the fleet ends.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(1);
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  const std::string port = std::to_string(m.port);
  std::vector<const char*> args = {program.c_str(), "-p", port.c_str(), "-i", m.id.c_str()};
  for (const std::string& a : extra) args.push_back(a.c_str());
  args.push_back(nullptr);
  execv(program.c_str(), const_cast<char* const*>(args.data()));
  _exit(127);
}

bool answers_one_read(const Instance& m, std::chrono::steady_clock::time_point until) {
  while (std::chrono::steady_clock::now() < until && !interrupted) {
    vyn::Client client;
    if (client.connect(m.port, "127.0.0.1", std::chrono::seconds(1))) {
      if (auto values = client.call({{kCheckRegister, 21, {}}}))
        return values->size() == 1 && !(*values)[0].is_exception();
    }
    if (waitpid(m.pid, nullptr, WNOHANG) == m.pid) return false;  // it ended
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void usage(const char* self) {
  std::fprintf(stderr, "usage: %s [-n instances] [-s idle seconds] [-x program] [-- program options]\n", self);
}

}  // namespace

int main(int argc, char** argv) {
  int count = 10;
  int idle_seconds = 60;
  std::string program = FLEET_DEFAULT_PROGRAM;
  int opt;
  while ((opt = getopt(argc, argv, "n:s:x:h")) != -1) {
    switch (opt) {
      case 'n': count = std::atoi(optarg); break;
      case 's': idle_seconds = std::atoi(optarg); break;
      case 'x': program = optarg; break;
      default: usage(argv[0]); return 2;
    }
  }
  if (count < 1 || idle_seconds < 1) {
    usage(argv[0]);
    return 2;
  }
  const std::vector<std::string> extra(argv + optind, argv + argc);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGINT, on_interrupt);
  signal(SIGTERM, on_interrupt);
  const long ticks_per_second = sysconf(_SC_CLK_TCK);

  // At most kStarting instances start at once: each is checked before
  // the one kStarting places on is started.
  std::vector<Instance> fleet(static_cast<std::size_t>(count));
  std::printf("starting %d instances of %s, each checked with one VYN read\n", count, program.c_str());
  std::fflush(stdout);
  int answered = 0;
  std::size_t checked = 0;
  const auto check_next = [&] {
    Instance& m = fleet[checked++];
    m.answered = answers_one_read(m, std::chrono::steady_clock::now() + kStartLimit);
    answered += m.answered ? 1 : 0;
  };
  for (int k = 0; k < count && !interrupted; ++k) {
    Instance& m = fleet[static_cast<std::size_t>(k)];
    m.port = loopback_free_port();
    m.id = "fleet" + std::to_string(getpid()) + "_" + std::to_string(k);
    m.pid = spawn(program, extra, m);
    if (static_cast<std::size_t>(k) + 1 - checked >= kStarting) check_next();
  }
  while (checked < fleet.size() && fleet[checked].pid > 0) check_next();
  std::printf("%d of %d answered; idle for %d s\n", answered, count, idle_seconds);
  std::fflush(stdout);

  // The clients are gone; the meters go back to waiting for one.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (Instance& m : fleet)
    if (m.answered) sample(m, 0);
  const auto began = std::chrono::steady_clock::now();
  while (!interrupted && std::chrono::steady_clock::now() - began < std::chrono::seconds(idle_seconds))
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double spell = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  for (Instance& m : fleet)
    if (m.answered) sample(m, 1);

  std::vector<double> cpu, run, wakes, rss, pss;
  for (const Instance& m : fleet) {
    if (!m.answered) continue;
    cpu.push_back((m.cpu_ticks[1] - m.cpu_ticks[0]) / static_cast<double>(ticks_per_second) / spell * 100);
    run.push_back((m.run_ns[1] - m.run_ns[0]) / 1e9 / spell * 100);
    wakes.push_back((m.switches[1] - m.switches[0]) / spell);
    rss.push_back(m.rss_kb / 1024);
    pss.push_back(m.pss_kb / 1024);
  }

  // Stopped by process id, all at once (each takes a few seconds to end
  // in order), then waited for.
  for (Instance& m : fleet)
    if (m.pid > 0) kill(m.pid, SIGTERM);
  int clean = 0;
  const auto stop_until = std::chrono::steady_clock::now() + kStopLimit;
  for (Instance& m : fleet) {
    if (m.pid <= 0) continue;
    int status = 0;
    pid_t r = 0;
    while ((r = waitpid(m.pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < stop_until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (r == 0) {
      kill(m.pid, SIGKILL);
      waitpid(m.pid, &status, 0);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      ++clean;
    }
  }

  if (cpu.empty()) {
    std::printf("no instance answered\n");
    return 1;
  }
  const double n = static_cast<double>(cpu.size());
  const double total_cpu = std::accumulate(cpu.begin(), cpu.end(), 0.0);
  const double total_run = std::accumulate(run.begin(), run.end(), 0.0);
  const double mean_run = total_run / n;
  std::printf("\nover %.1f s idle, per instance (median / max):\n", spell);
  std::printf("  processor time (utime + stime)  %.4f %% / %.4f %% of a core\n", median(cpu),
              *std::max_element(cpu.begin(), cpu.end()));
  std::printf("  processor time (schedstat)      %.4f %% / %.4f %% of a core\n", median(run),
              *std::max_element(run.begin(), run.end()));
  std::printf("  wake-ups                        %.1f / %.1f a second\n", median(wakes),
              *std::max_element(wakes.begin(), wakes.end()));
  std::printf("  resident (VmRSS)                %.1f / %.1f MB\n", median(rss),
              *std::max_element(rss.begin(), rss.end()));
  std::printf("  proportional share (Pss)        %.1f / %.1f MB\n", median(pss),
              *std::max_element(pss.begin(), pss.end()));
  std::printf("all %d together: %.3f cores (utime + stime), %.3f cores (schedstat), %.0f MB Pss\n", static_cast<int>(n),
              total_cpu / 100, total_run / 100, std::accumulate(pss.begin(), pss.end(), 0.0));
  if (mean_run > 0) std::printf("idle instances per core at this rate: %.0f\n", 100 / mean_run);
  std::printf("%d of %d ended in order (exit status 0)\n", clean, count);
  return answered == count && clean == count ? 0 : 1;
}
