/*
 * Runs the program from its command line to its exit. MAIN_run resets the options, reads them into
 * the main_ globals, blocks the shut-down signals, starts up and gives the display thread its
 * identifier; it then serves the console until a q line or a signal ends it. Keys pass from
 * ConsoleInput through ConsoleLineReader, which builds lines, to MAIN_console_command, which acts
 * on the first character. The order matters: the options must be settled before start-up and the
 * display thread, and the signals blocked before that thread exists.
 */
#include "host/main.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "display/dis_tsk_ravo.h"
#include "framework/fwlock.h"
#include "host/console_io.h"
#include "host/host_thread.h"
#include "host/startup.h"

uint32_t main_maxNumCommTasks = 1;
char main_sharedMemoryIdentifier[MAIN_IDENTIFIER_MAX + 1] = "";
const char* main_sharedMemoryIdentifier_p = main_sharedMemoryIdentifier;
int32_t main_installFmwkOnStartup = 1;
int16_t main_protocolToUse = MAIN_PROTOCOL_VYN;
// Each entry holds a colon and the port text, such as ":7700"; the entries are empty until
// MAIN_reset_options fills them.
char main_tcpPort[MAIN_MAX_COMM_TASKS][MAIN_PORT_NAME_SIZE];
int32_t main_showExtendedMenu = 0;
int32_t INIT_ModsetupSuccess = 0;

const char* const main_helpMessages[4] = {
    "VYN Offline Programming\n\n",
    "?.....................Display Help Screen\n\r",
    "f.....................Install Default Framework (FACR)\n\r",
    "q.....................Quit\n\n",
};

const char* const main_extendedHelpMessages[7] = {
    "Extended Command Set:\n",
    "h <handle>............Set VYN handle\n\r",
    "m <method>............Set VYN method\n\r",
    "v <type> <value>......Set AnyData Type/Value\n\r",
    "c <handle>............Set Caller Handle\n\r",
    "x.....................Execute: Invoke Map2\n\r",
    "d.....................Display Handle-Method-Value\n\n",
};

namespace {

constexpr const char* kDefaultPort = ":7700";
constexpr const char* kMeterType = "Tulm";
constexpr const char* kFirmwareVersion = "TulmV403";
// Room in a port name for the colon, the Modbus TCP suffix and the NUL.
constexpr std::size_t kPortTextMax = MAIN_PORT_NAME_SIZE - 1 - 4 - 1;

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// An empty text passes, so a caller that needs a name must test for that itself, as the -p option
// does. Colons, slashes, dots and blanks fail.
bool valid_name(const char* text, std::size_t max_len) {
  std::size_t n = std::strlen(text);
  if (n > max_len) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (!is_name_char(text[i])) return false;
  return true;
}

// Reads a decimal integer the way the connection-count option expects:
// leading blanks and a sign allowed, anything after the digits ignored.
bool parse_leading_int(const char* text, long* out) {
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // strtol leaves end at the start when it converts nothing, as with "abc"; "3x" gives 3 and
  // leaves end at the x.
  if (end == text) return false;
  // strtol stops at the first non-digit; a sign or blanks alone read nothing.
  bool any_digit = false;
  for (const char* p = text; p < end; ++p)
    if (*p >= '0' && *p <= '9') any_digit = true;
  if (!any_digit) return false;
  *out = value;  // on overflow strtol gives LONG_MAX / LONG_MIN, which clamp below
  return true;
}

}  // namespace

// Must run before MAIN_read_options, which changes only what the command line names; the other
// options keep the values set here.
void MAIN_reset_options() {
  main_maxNumCommTasks = 1;
  main_sharedMemoryIdentifier[0] = '\0';
  main_sharedMemoryIdentifier_p = main_sharedMemoryIdentifier;
  main_installFmwkOnStartup = 1;
  main_protocolToUse = MAIN_PROTOCOL_VYN;
  for (auto& port : main_tcpPort) std::snprintf(port, sizeof port, "%s", kDefaultPort);
  main_showExtendedMenu = 0;
}

void main_showExeHelp(const char* program) {
  CON_printf("Usage: %s <options>\n\n", program);
  CON_line("Options:");
  CON_line("  -p <tcp port>  use <tcp port> instead of default 7700 port");
  CON_line("  -n             do not install default framework on startup");
  CON_line("  -c <number>    allow <number> of TCP connections");
  CON_line("  -m             use Modbus RTU protocol instead of VYN");
  CON_line("  -t             use Modbus TCP protocol instead of VYN");
  CON_line("  -i <identifier>  set identifier for GUI memory space");
  CON_line("  -h             show this help menu");
}

int MAIN_read_options(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "offline_meter";
  opterr = 0;  // the usage text is the only complaint
  // getopt keeps its place in this global; 1 makes the scan begin at the first argument even if an
  // earlier scan has moved it.
  optind = 1;
  int opt;
  while ((opt = getopt(argc, argv, "c:hfmtnp:i:")) != -1) {
    switch (opt) {
      case 'p':
        if (optarg[0] == '\0' || !valid_name(optarg, kPortTextMax)) {
          main_showExeHelp(program);
          return 1;
        }
        // The option text comes without the colon, which is added here: "-p 7701" stores ":7701"
        // in every entry, while "-p :7701" is refused above.
        for (auto& port : main_tcpPort) std::snprintf(port, sizeof port, ":%s", optarg);
        break;
      case 'n':
        main_installFmwkOnStartup = 0;
        break;
      case 'c': {
        long value = 0;
        // Unlike a bad -p or -i, an unreadable count does not end the program; the count set so
        // far stays in force.
        if (!parse_leading_int(optarg, &value)) {
          CON_line("Unable to parse command option");
          break;
        }
        // Keeps the count within 1 to MAIN_MAX_COMM_TASKS, the number of port entries: "-c 0" and
        // "-c -5" give 1, "-c 20" gives 8.
        if (value < 1) value = 1;
        if (value > MAIN_MAX_COMM_TASKS) value = MAIN_MAX_COMM_TASKS;
        main_maxNumCommTasks = static_cast<uint32_t>(value);
        CON_printf("Setting max number of connections to be %d\n", static_cast<int>(value));
        break;
      }
      // -m and -t write the same variable, so the later one on the command line wins.
      case 'm':
        main_protocolToUse = MAIN_PROTOCOL_MODBUS_RTU;
        CON_line("Using Modbus protocol");
        break;
      case 't':
        main_protocolToUse = MAIN_PROTOCOL_MODBUS_TCP;
        CON_line("Using Modbus TCP protocol");
        break;
      case 'i':
        if (!valid_name(optarg, MAIN_IDENTIFIER_MAX)) {
          main_showExeHelp(program);
          return 1;
        }
        std::snprintf(main_sharedMemoryIdentifier, sizeof main_sharedMemoryIdentifier, "%s", optarg);
        main_sharedMemoryIdentifier_p = main_sharedMemoryIdentifier;
        CON_line(main_sharedMemoryIdentifier);
        break;
      case 'f':
        break;
      // Help shares the path of a bad option, so -h too ends the program with status 1.
      case 'h':
      default:  // '?': unknown option or missing argument
        main_showExeHelp(program);
        return 1;
    }
  }
  return -1;
}

void MAIN_print_banner() {
  const char* rule = "************************************************************";
  const char* disclaimer = "------------------------  DISCLAIMER  ----------------------";
  CON_write("\n");
  CON_line(rule);
  CON_line("*                  VYN Offline Programming                 *");
  CON_line("*              Alpha Version -- June 1, 2011               *");
  CON_line(rule);
  CON_line("\n");
  CON_line(disclaimer);
  CON_line("-- This program is a trial effort.  There are no official --");
  CON_line("-- plans to make this program a production product        --");
  CON_line(disclaimer);
  CON_line("\n");
  CON_printf("Meter Type:         %s\n", kMeterType);
  CON_printf("Firmware Version:   %s\n", kFirmwareVersion);
  CON_printf("Default Template:   %s\n", STARTUP_template_name());
  CON_write("\n");
  CON_line("Type \"?\" for help\n");
}

bool ConsoleLineReader::feed(char key) {
  // With "q", CR, LF the CR completes the line "q" and the LF is swallowed here. Clearing the flag
  // lets a second LF count as an empty line of its own.
  if (key == '\n' && last_was_cr_) {  // the LF of a CR LF pair
    last_was_cr_ = false;
    return false;
  }
  last_was_cr_ = (key == '\r');
  if (key == '\r' || key == '\n') {
    CON_write("\r\n");
    line_ = pending_;
    pending_.clear();
    return true;
  }
  CON_write(std::string_view(&key, 1));
  pending_.push_back(key);
  // A full line is handed over without waiting for Enter and without echoing a line break. An
  // Enter typed after it then completes an empty line, which MAIN_console_command ignores.
  if (pending_.size() >= MAIN_CONSOLE_LINE_MAX) {
    line_ = pending_;
    pending_.clear();
    return true;
  }
  return false;
}

ConsoleAction MAIN_console_command(std::string_view line) {
  // A bare Enter arrives as an empty line and is mapped to NUL, since front() must not be called
  // on an empty view. Only this character decides, so "quit" acts like "q", while a leading blank
  // makes the command unknown.
  char first = line.empty() ? '\0' : line.front();
  switch (first) {
    case '?':
      CON_write("\n");
      for (const char* text : main_helpMessages) CON_write(text);
      if (main_showExtendedMenu)
        for (const char* text : main_extendedHelpMessages) CON_write(text);
      return ConsoleAction::Continue;
    case 'f': {
      CON_printf("Installing default template %s \n", STARTUP_template_name());
      // The lock object lives until the return, so it spans both calls and no other holder of the
      // lock can run between them.
      FrameworkLock lock;
      Setup_FAC();
      STARTUP_install_default_framework();
      return ConsoleAction::Continue;
    }
    case 'q':
      return ConsoleAction::Quit;
    case 'u':
      CON_line("Enabling Extended Menu Options\n");
      main_showExtendedMenu = 1;
      return ConsoleAction::Continue;
    case '\0':
    case '\n':
    case '\r':
      return ConsoleAction::Continue;
    case 'a':
    case 'c':
    case 'd':
    case 'h':
    case 'm':
    case 'v':
    case 'x':
      // Until a "u" line has set the flag, these letters get the same answer as an unknown
      // command.
      if (main_showExtendedMenu) return ConsoleAction::Continue;
      [[fallthrough]];
    default:
      CON_line("\n *** Sorry this command not supported - type ? for help ***\n");
      return ConsoleAction::Continue;
  }
}

namespace {

// Console input: keys from stdin (without echo on a terminal) and the
// shut-down signals, waited for together.
class ConsoleInput {
 public:
  ConsoleInput() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // A signalfd delivers only signals that are blocked from their normal handling, so
    // block_shutdown_signals must have run before this object is built.
    signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC);
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios raw = saved_;
      // Without ICANON keys arrive one by one instead of after Enter; without ECHO they are not
      // shown twice, as ConsoleLineReader echoes them. ISIG stays as it was, so Ctrl-C can still
      // raise SIGINT.
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      // Set only when the change took effect, so the destructor does not write back settings that
      // were never replaced or never read.
      if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) restore_ = true;
    }
  }
  ~ConsoleInput() {
    if (restore_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    if (signal_fd_ >= 0) close(signal_fd_);
  }
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;

  enum class Event { Key, Stop };

  // Waits for the next key; Stop when a shut-down signal arrived. After the
  // end of stdin only the signals are waited for.
  Event next(char* key) {
    // Keys already read are handed out first, so a signal is noticed only once the buffer is used
    // up. One read may bring many keys when input is pasted or piped.
    for (;;) {
      if (pos_ < len_) {
        *key = buffer_[pos_++];
        return Event::Key;
      }
      // The signal entry is always fds[0]; stdin is added as fds[1] only before its end. With n at
      // 1 the second entry is not filled in, which is why it is tested only when n > 1.
      pollfd fds[2];
      nfds_t n = 0;
      fds[n++] = {signal_fd_, POLLIN, 0};
      if (!eof_) fds[n++] = {STDIN_FILENO, POLLIN, 0};
      int r = poll(fds, n, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        return Event::Stop;
      }
      if (fds[0].revents & POLLIN) {
        // Checked ahead of stdin, so a signal wins when both are ready.
        signalfd_siginfo info;
        (void)!read(signal_fd_, &info, sizeof info);
        return Event::Stop;
      }
      // A hang-up or error is followed by a read as well, since it is the read's result that shows
      // the end of the input.
      if (n > 1 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        ssize_t got = read(STDIN_FILENO, buffer_, sizeof buffer_);
        if (got > 0) {
          pos_ = 0;
          len_ = static_cast<std::size_t>(got);
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          // Without this flag poll would report the ended stdin as ready at once, again and again,
          // and the loop would spin.
          eof_ = true;  // keep serving until a signal asks us to stop
        }
      }
    }
  }

 private:
  int signal_fd_ = -1;
  termios saved_{};
  bool restore_ = false;
  bool eof_ = false;
  char buffer_[256];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

// A thread takes its mask from the one that creates it, so this must run before any thread that
// should leave these signals alone is started.
void block_shutdown_signals() {
  // Every thread inherits this mask; only the console waits for the signals.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A write to a connection or pipe whose reader has gone then fails with EPIPE instead of ending
  // the process.
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int MAIN_run(int argc, char** argv) {
  MAIN_reset_options();
  int status = MAIN_read_options(argc, argv);
  // Usage and option errors leave here, before start-up has run and before any thread or terminal
  // change needs undoing.
  if (status >= 0) return status;

  block_shutdown_signals();
  STARTUP_run();
  MAIN_print_banner();

  HostThread display;
  display.start([](const std::atomic<bool>& stop) { DIS_TSK_RAVO_displayThread(main_sharedMemoryIdentifier_p, stop); });

  {
    // The inner scope ends the console input before the shut-down messages, so the terminal
    // settings are already restored while the display thread is being stopped.
    ConsoleInput input;
    ConsoleLineReader reader;
    CON_write(">");
    char key;
    while (input.next(&key) == ConsoleInput::Event::Key) {
      // feed returns false while a line is still growing; only a completed line is carried out and
      // followed by a new prompt.
      if (!reader.feed(key)) continue;
      if (MAIN_console_command(reader.line()) == ConsoleAction::Quit) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      CON_write(">");
    }
  }

  CON_line("Terminating Offline Meter Display...");
  // Comes before the join, so it runs while the display thread may still be active.
  DIS_TSK_RAVO_closeDisplayHandles();
  display.stop_and_join();
  CON_line("Terminating VYN protocol...");
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  CON_line("\n **** Exiting VYN Offline Programming ****\n");
  // A q line and a shut-down signal take the same way out and give the same status.
  return 0;
}
