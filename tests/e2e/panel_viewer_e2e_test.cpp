// meter_panel against the viewer link's objects that the test makes itself,
// as a running meter would: an interrupted hold releases its button before
// meter_panel ends, and each refusal of an object says why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "meter_process.h"

namespace {

using namespace std::chrono_literals;

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr std::size_t kBlockBytes = 2017;
// The order matters: tests pick an event by its index here, through kDemand and kRelease or a
// plain 0 for the Up button.
const std::array<std::string, 5> kEvents = {"/VYNTulmOM_btnUpEvent", "/VYNTulmOM_btnDwnEvent", "/VYNTulmOM_btnEntEvent",
                                            "/VYNTulmOM_btnDmdEvent", "/VYNTulmOM_btnRelEvent"};

// Named semaphores and shared memory are visible system-wide, so the process id keeps test
// programs running at the same time off each other's objects.
std::string unique_id(const std::string& what) { return what + std::to_string(getpid()); }

// The five button events of `id`, owner-only, as the meter makes them.
class Events {
 public:
  // Unlinking first clears a name left by an earlier run, which would make O_EXCL fail. The count
  // starts at 0, so taken() blocks until someone posts.
  explicit Events(const std::string& id) : id_(id) {
    for (std::size_t i = 0; i < kEvents.size(); ++i) {
      sem_unlink((kEvents[i] + id).c_str());
      sems_[i] = sem_open((kEvents[i] + id).c_str(), O_CREAT | O_EXCL, 0600, 0);
    }
  }
  ~Events() {
    for (std::size_t i = 0; i < kEvents.size(); ++i) {
      if (sems_[i] != SEM_FAILED) sem_close(sems_[i]);
      sem_unlink((kEvents[i] + id_).c_str());
    }
  }
  // The constructor only stores a failed sem_open, so a test asserts this before it waits on an
  // event.
  bool made() const {
    for (sem_t* s : sems_)
      if (s == SEM_FAILED) return false;
    return true;
  }
  // Waits for event i to be signalled (the meter's button thread's wait).
  bool taken(std::size_t i, std::chrono::seconds limit = 10s) {
    // sem_timedwait takes an absolute CLOCK_REALTIME time. Computing it once means that a retry
    // after EINTR does not extend the limit.
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += limit.count();
    while (sem_timedwait(sems_[i], &until) != 0)
      if (errno != EINTR) return false;
    return true;
  }
  // Linux keeps a named semaphore "/x" as /dev/shm/sem.x, hence the dropped slash. The path lets a
  // test change the mode or owner, for which semaphores have no call.
  std::string file(std::size_t i) const { return "/dev/shm/sem." + (kEvents[i] + id_).substr(1); }

 private:
  std::string id_;
  std::array<sem_t*, 5> sems_{};
};

constexpr std::size_t kDemand = 3, kRelease = 4;

TEST(PanelViewerE2E, AnInterruptedHoldReleasesItsButtonFirst) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const std::string id = unique_id("hold") + "_" + std::to_string(sig);
    Events events(id);
    ASSERT_TRUE(events.made());
    MeterProcess panel(METER_PANEL_BIN, {"-i", id, "hold", "demand", "60"});
    // Waiting for the press puts the signal inside the hold; sent earlier, it could end the
    // program with no button to release.
    ASSERT_TRUE(events.taken(kDemand)) << "pressed";
    panel.signal(sig);
    EXPECT_TRUE(events.taken(kRelease)) << "released before it ended";
    // The shell's convention for a death by signal: SIGINT (2) gives 130, SIGTERM (15) gives 143.
    EXPECT_EQ(panel.wait_exit(), 128 + sig) << panel.output();
    EXPECT_EQ(panel.output(), "meter_panel: interrupted by signal " + std::to_string(sig) + "\n");
  }
}

// meter_panel run as the user `uid` (another user when not 0): its status
// and what it printed.
struct PanelRun {
  // Stays -1 when no pipe could be made, and is also -1 when the program did not exit normally.
  int status = -1;
  std::string output;
};
PanelRun panel_as(uid_t uid, const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    // The group goes first, because after setuid gives up root the process may no longer change
    // it. Status 126 marks a failed switch, 127 a failed exec.
    if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
    std::vector<char*> argv = {const_cast<char*>(METER_PANEL_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(METER_PANEL_BIN, argv.data());
    _exit(127);
  }
  // While the parent holds a write end, read() never reports end of file and the loop below would
  // hang.
  close(out[1]);
  PanelRun run;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    run.output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  // Reaped only after the pipe is drained: a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(PanelViewerE2E, RefusalsOfTheBlockAndTheEventsSayWhy) {
  const std::string id = unique_id("refuse");
  const std::string block = "/VYNTulmOM_sharedMemory" + id;
  const int fd = shm_open(block.c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, kBlockBytes), 0);
  Events events(id);
  ASSERT_TRUE(events.made());
  const std::string wide = " may be opened by other users (its mode is wider than 0600)\n";
  const std::string foreign = " belongs to another user\n";

  // Set with fchmod because the umask can strip bits from the mode given to shm_open.
  ASSERT_EQ(fchmod(fd, 0644), 0);
  EXPECT_EQ(panel_as(0, {"-i", id, "show"}).output, "meter_panel: the panel block " + block + wide);
  // The block is still 0644 here, yet the expected message names the event, so a press is refused
  // on the event's account.
  ASSERT_EQ(chmod(events.file(0).c_str(), 0660), 0);
  EXPECT_EQ(panel_as(0, {"-i", id, "press", "up"}).output,
            "meter_panel: the button event /VYNTulmOM_btnUpEvent" + id + wide);
  ASSERT_EQ(fchmod(fd, 0600), 0);
  ASSERT_EQ(chmod(events.file(0).c_str(), 0600), 0);
  // With both modes back at 0600 the same command succeeds, which ties the refusals above to the
  // mode alone.
  EXPECT_EQ(panel_as(0, {"-i", id, "show"}).status, 0);

  // Both switching to another user and giving objects away need root. GTEST_SKIP returns from the
  // test, so the block is removed first; the events go with their destructor.
  if (geteuid() != 0) {
    shm_unlink(block.c_str());
    close(fd);
    GTEST_SKIP() << "objects of another user need root";
  }
  // Run by another user: the meter's objects are not its own.
  const PanelRun other = panel_as(kOtherUser, {"-i", id, "show"});
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.output, "meter_panel: the panel block " + block + foreign);
  EXPECT_EQ(panel_as(kOtherUser, {"-i", id, "press", "up"}).output,
            "meter_panel: the button event /VYNTulmOM_btnUpEvent" + id + foreign);
  // Objects of another user that this one may open are not used either.
  ASSERT_EQ(fchown(fd, kOtherUser, kOtherUser), 0);
  // Root can open the block whatever its owner, so this refusal must come from an ownership check
  // and not from a failed open.
  EXPECT_EQ(panel_as(0, {"-i", id, "show"}).output, "meter_panel: the panel block " + block + foreign);
  ASSERT_EQ(chown(events.file(0).c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_EQ(panel_as(0, {"-i", id, "press", "up"}).output,
            "meter_panel: the button event /VYNTulmOM_btnUpEvent" + id + foreign);
  shm_unlink(block.c_str());
  close(fd);
}

}  // namespace
