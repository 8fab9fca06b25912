#include "app/main.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/modmast_ravo.h"
#include "app/startup.h"
#include "comms/port.h"
#include "comms/prot.h"
#include "display/dis_tsk_ravo.h"
#include "display/scl.h"
#include "framework/clk.h"
#include "framework/dia.h"
#include "framework/elc.h"
#include "framework/fwlock.h"
#include "framework/sqr.h"
#include "host/amx_ravo.h"
#include "host/console_io.h"
#include "host/host_thread.h"
#include "host/serial_channel.h"
#include "host/tcp_channel.h"
#include "host/termination_signals.h"
#include "host/time_ravo.h"
#include "measure/calc_JZ.h"
#include "measure/demo.h"
#include "measure/harmonics.h"
#include "modules/cap.h"
#include "netmods/email.h"
#include "netmods/iec61850stack.h"
#include "netmods/websrv.h"
#include "storage/cmt.h"
#include "storage/cmtfile.h"
#include "storage/filesys.h"
#include "storage/fskit.h"
#include "storage/storage_task.h"
#include "storage/wre.h"
#include "variant.h"

uint32_t main_maxNumCommTasks = 1;
char main_sharedMemoryIdentifier[MAIN_IDENTIFIER_MAX + 1] = "";
const char* main_sharedMemoryIdentifier_p = main_sharedMemoryIdentifier;
int32_t main_installFmwkOnStartup = 1;
int16_t main_protocolToUse = MAIN_PROTOCOL_VYN;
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
constexpr const char* kDefaultListenAddress = "127.0.0.1";
constexpr const char* kMeterType = "Tulm";
constexpr const char* kFirmwareVersion = "TulmV403";
// Room in a port name for the colon, the Modbus TCP suffix and the NUL.
constexpr std::size_t kPortTextMax = MAIN_PORT_NAME_SIZE - 1 - 4 - 1;

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool valid_name(const char* text, std::size_t max_len) {
  std::size_t n = std::strlen(text);
  if (n > max_len) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (!is_name_char(text[i])) return false;
  return true;
}

// A -p text: a port number 1-65535 or a service name, as a server port name
// takes it, with room for the colon, the Modbus TCP suffix and the NUL.
bool valid_port_text(const char* text) {
  if (text[0] == '\0' || !valid_name(text, kPortTextMax)) return false;
  char name[MAIN_PORT_NAME_SIZE];
  std::snprintf(name, sizeof name, ":%s", text);
  posIoPortName parsed;
  return posIoParseCommPortName(name, &parsed) == POS_OK && parsed.kind == posIoNameKind::TcpServer;
}

// Reads a decimal integer the way the connection-count option expects:
// leading blanks and a sign allowed, anything after the digits ignored.
bool parse_leading_int(const char* text, long* out) {
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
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

void MAIN_reset_options() {
  main_maxNumCommTasks = 1;
  main_sharedMemoryIdentifier[0] = '\0';
  main_sharedMemoryIdentifier_p = main_sharedMemoryIdentifier;
  main_installFmwkOnStartup = 1;
  main_protocolToUse = MAIN_PROTOCOL_VYN;
  for (auto& port : main_tcpPort) std::snprintf(port, sizeof port, "%s", kDefaultPort);
  main_showExtendedMenu = 0;
  EMAIL_set_enabled(false);
  TCPCH_set_listen_address(kDefaultListenAddress);
  WEBSRV_reset();
  FILESYS_shutdown();
  FSKIT_releaseDriveDirectory();
  MODMAST_RAVO_enable(false);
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
  CON_line("  -l <address>   listen on <address> instead of 127.0.0.1");
  CON_line("  -d <directory> keep the meter's drives C: and D: in <directory>");
  CON_line("  -w <port>      serve the Web Page modules' pages over HTTP on <port>");
  CON_line("  -e             send e-mail alerts and log exports to the SMTP server");
  CON_line("  -M             run the Modbus master on its TCP connections");
  CON_line("  -h             show this help menu");
}

int MAIN_read_options(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "offline_meter";
  opterr = 0;  // the usage text is the only complaint
  // 0, not 1: the scanner starts afresh. With 1 it would go on inside the
  // grouped options of an earlier command line that ended early ("-hc"
  // stops at h), reading text that is no longer there.
  optind = 0;
  int opt;
  while ((opt = getopt(argc, argv, "c:hfmtnep:i:l:d:w:M")) != -1) {
    switch (opt) {
      case 'p':
        if (!valid_port_text(optarg)) {
          main_showExeHelp(program);
          return 1;
        }
        for (auto& port : main_tcpPort) std::snprintf(port, sizeof port, ":%s", optarg);
        break;
      case 'n': main_installFmwkOnStartup = 0; break;
      case 'c': {
        long value = 0;
        if (!parse_leading_int(optarg, &value)) {
          CON_line("Unable to parse command option");
          break;
        }
        if (value < 1) value = 1;
        if (value > MAIN_MAX_COMM_TASKS) value = MAIN_MAX_COMM_TASKS;
        main_maxNumCommTasks = static_cast<uint32_t>(value);
        CON_printf("Setting max number of connections to be %d\n", static_cast<int>(value));
        break;
      }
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
      case 'l':
        if (!TCPCH_set_listen_address(optarg)) {
          main_showExeHelp(program);
          return 1;
        }
        break;
      case 'd': {
        // The directory is made if missing and locked against a second
        // program; one that cannot be used ends the program, saying why.
        std::string reason;
        if (!FSKIT_useDriveDirectory(optarg, &reason)) {
          CON_printf("Cannot use drive directory %s: %s\n", optarg, reason.c_str());
          main_showExeHelp(program);
          return 1;
        }
        break;
      }
      case 'w':
        if (!WEBSRV_set_port(optarg)) {
          main_showExeHelp(program);
          return 1;
        }
        break;
      case 'e': EMAIL_set_enabled(true); break;
      case 'M': MODMAST_RAVO_enable(true); break;
      case 'f': break;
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
  if (pending_.size() >= MAIN_CONSOLE_LINE_MAX) {
    line_ = pending_;
    pending_.clear();
    return true;
  }
  return false;
}

ConsoleAction MAIN_console_command(std::string_view line) {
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
      FrameworkLock lock;
      Setup_FAC();
      STARTUP_install_default_framework();
      return ConsoleAction::Continue;
    }
    case 'q': return ConsoleAction::Quit;
    case 'u':
      CON_line("Enabling Extended Menu Options\n");
      main_showExtendedMenu = 1;
      return ConsoleAction::Continue;
    case '\0':
    case '\n':
    case '\r': return ConsoleAction::Continue;
    case 'a':
    case 'c':
    case 'd':
    case 'h':
    case 'm':
    case 'v':
    case 'x':
      if (main_showExtendedMenu) return ConsoleAction::Continue;
      [[fallthrough]];
    default:
      CON_line("\n *** Sorry this command not supported - type ? for help ***\n");
      return ConsoleAction::Continue;
  }
}

namespace {

// The signals that end the program as "q" does.
sigset_t shutdown_signals() { return HOST_termination_signals(); }

// Console input: keys from stdin (without echo on a terminal) and the
// shut-down signals, waited for together.
class ConsoleInput {
 public:
  ConsoleInput() {
    const sigset_t set = shutdown_signals();
    signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC);
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios raw = saved_;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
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
    for (;;) {
      if (pos_ < len_) {
        *key = buffer_[pos_++];
        return Event::Key;
      }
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
        signalfd_siginfo info;
        (void)!read(signal_fd_, &info, sizeof info);
        return Event::Stop;
      }
      if (n > 1 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        ssize_t got = read(STDIN_FILENO, buffer_, sizeof buffer_);
        if (got > 0) {
          pos_ = 0;
          len_ = static_cast<std::size_t>(got);
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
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

void block_shutdown_signals() {
  // Every thread inherits this mask; only the console waits for the signals.
  const sigset_t set = shutdown_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

void main_tcpipCommThread(uint32_t index, const std::atomic<bool>& stop) {
  HOST_set_task_id(MAIN_TASK_ID_FIRST_CONNECTION + static_cast<int>(index));
  char* port_name = main_tcpPort[index];
  if (main_protocolToUse == MAIN_PROTOCOL_MODBUS_TCP) {
    const std::size_t n = std::strlen(port_name);
    const std::size_t suffix = std::strlen(POS_IO_MODBUS_TCP_SUFFIX);
    if (n < suffix || std::strcmp(port_name + n - suffix, POS_IO_MODBUS_TCP_SUFFIX) != 0)
      std::snprintf(port_name + n, MAIN_PORT_NAME_SIZE - n, "%s", POS_IO_MODBUS_TCP_SUFFIX);
  }
  ProtRecord* record = PROT_PointToBuffer(index);
  if (record == nullptr) return;
  // The protocol runs at least once, so a shut-down that comes early still
  // ends with the drop-out line of every connection.
  do {
    PROT_Init(record, main_protocolToUse);
    PROT_Install(record, port_name, MAIN_COMM_UNIT_ID, MAIN_COMM_BAUD, MAIN_COMM_RX_TIMEOUT_MS, MAIN_COMM_LINE);
    PROT_Run(record);
    std::this_thread::sleep_for(std::chrono::milliseconds(MAIN_COMM_RESTART_PAUSE_MS));
    CON_printf("Drop out of PROT_Run(VYN)... %d\n", static_cast<int>(index));
  } while (!stop.load());
}

void MAIN_module_execution_pass() {
  FrameworkLock lock;
  ELC_reset_event_counter();
  Calc_RavoDEMO();
  CLK_Operate(0);
  SQR_execute(3);
  SQR_execute(7);  // the high-speed sequence: every cycle on a meter, once per second here
  HarmonicsCalc();
  SCL_tick_countdowns();
  // The Calibration Pulsers with a port are entries of the one-second
  // sequence; those without one (online in no sequence) are stepped here,
  // where the meter steps them all. Each online instance steps once a
  // second.
  CAP_step_portless_instances();
  DIA_followIec61850State();
}

void MAIN_module_execution_loop(const std::atomic<bool>& stop, uint32_t remembered, const MainWait& next_second) {
  HOST_pass_each_second(stop, remembered, MAIN_module_execution_pass, next_second);
}

void main_vynModuleExecutionThread(const std::atomic<bool>& stop) {
  HOST_set_task_id(MAIN_TASK_ID_MODULE_EXECUTION);
  const uint32_t remembered = HOST_clock_seconds();
  {
    FrameworkLock lock;
    CalcInit();
    HarmonicsInit();
  }
  // Asleep until the wall-clock second turns: the pass starts as it does.
  MAIN_module_execution_loop(stop, remembered, [](const std::atomic<bool>& s) { HOST_sleep_until_next_second(s); });
}

bool MAIN_high_speed_step() {
  FrameworkLock lock;
  if (!WRE_WF_recording()) return false;
  for (uint16_t i = 0; i < MAIN_WAVEFORM_RECORDERS; ++i) WRE_WF_Operate(i);
  return true;
}

void MAIN_high_speed_loop(const std::atomic<bool>& stop, const MainWait& pause, const MainWait& until_recording) {
  while (!stop.load()) {
    if (MAIN_high_speed_step())
      pause(stop);
    else
      until_recording(stop);
  }
}

void main_vynModuleHsExecutionThread(const std::atomic<bool>& stop) {
  HOST_set_task_id(MAIN_TASK_ID_HIGH_SPEED);
  // Without a recorder to feed, the thread sleeps until one starts
  // recording.
  MAIN_high_speed_loop(
      stop, [](const std::atomic<bool>& s) { HOST_sleep_unless_stopped(s, MAIN_HIGH_SPEED_TICK_MS); },
      [](const std::atomic<bool>& s) { WRE_WF_RecordingStarted.wait(s); });
}

namespace {

// A connection thread and whether its routine has returned.
struct CommThread {
  HostThread thread;
  std::atomic<bool> finished{false};
};

}  // namespace

int MAIN_run(int argc, char** argv) {
  MAIN_reset_options();
  int status = MAIN_read_options(argc, argv);
  if (status >= 0) return status;

  block_shutdown_signals();
  // The port is ours from here to the end: clients that come before the
  // connection threads run wait for them.
  std::string reason;
  if (!TCPCH_listen(main_tcpPort[0], &reason)) {
    CON_printf("Cannot listen on TCP port %s: %s\n", main_tcpPort[0] + 1, reason.c_str());
    return 1;
  }
  // So is the web server's (-w); a request that comes before start-up has
  // ended waits for it.
  if (!WEBSRV_start(&reason)) {
    CON_printf("Cannot listen on web port %u: %s\n", static_cast<unsigned>(WEBSRV_port()), reason.c_str());
    return 1;
  }
  STARTUP_run();
  PROT_SetMaxNumCommTask(main_maxNumCommTasks);
  MAIN_print_banner();

  const uint32_t connections = PROT_NumCommTasks();
  std::array<CommThread, MAIN_MAX_COMM_TASKS> comm;
  for (uint32_t i = 0; i < connections; ++i) {
    std::atomic<bool>* finished = &comm[i].finished;
    comm[i].thread.start([i, finished](const std::atomic<bool>& stop) {
      main_tcpipCommThread(i, stop);
      finished->store(true);
    });
  }
  HostThread modules;
  modules.start(main_vynModuleExecutionThread);
  // With -e: the e-mail task.
  HostThread email;
  if (EMAIL_enabled()) email.start(EMAIL_task);
  HostThread high_speed;
  high_speed.start(main_vynModuleHsExecutionThread);
  HostThread display;
  display.start([](const std::atomic<bool>& stop) {
    HOST_set_task_id(MAIN_TASK_ID_FRONT_PANEL);
    DIS_TSK_RAVO_displayThread(main_sharedMemoryIdentifier_p, stop);
  });
  // With the file system started: the storage thread, the stand-in IEC 61850
  // stack, and in variant A the COMTRADE file writer.
  HostThread storage;
  HostThread comtrade_writer;
  HostThread iec61850_stack;
  if (FILESYS_isStarted()) {
    storage.start(STORAGE_task);
    iec61850_stack.start(IEC61850STACK_task);
    if constexpr (variant::kHasComtrade) {
      CMT_setWriterPresent(true);
      comtrade_writer.start(cmtFileHandlerTask);
    }
  }

  // With -M: the Modbus master's supervisor.
  HostThread modbus_master;
  if (MODMAST_RAVO_enabled()) modbus_master.start(MODMAST_RAVO_supervisorThread);

  {
    ConsoleInput input;
    ConsoleLineReader reader;
    CON_write(">");
    char key;
    while (input.next(&key) == ConsoleInput::Event::Key) {
      if (!reader.feed(key)) continue;
      if (MAIN_console_command(reader.line()) == ConsoleAction::Quit) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      CON_write(">");
    }
  }

  CON_line("Terminating Offline Meter Display...");
  // The display thread (and with it the button thread) ends before the
  // viewer's block and events are closed.
  display.stop_and_join();
  DIS_TSK_RAVO_closeDisplayHandles();
  WEBSRV_stop();
  CON_line("Terminating VYN protocol...");
  // The connection threads stop installing their protocol again; every
  // running protocol returns, and every channel wait is woken.
  for (uint32_t i = 0; i < connections; ++i) comm[i].thread.request_stop();
  for (uint32_t i = 0; i < connections; ++i) PROT_Terminate(PROT_PointToBuffer(i));
  modbus_master.request_stop();
  TCPCH_shutdown_all();
  SERCH_shutdown_all();
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  modbus_master.join();
  modules.stop_and_join();
  high_speed.stop_and_join();
  email.stop_and_join();
  if (comtrade_writer.running()) {
    comtrade_writer.request_stop();
    cmt_writerShutdown();
    comtrade_writer.join();
    CMT_setWriterPresent(false);
  }
  iec61850_stack.stop_and_join();
  storage.stop_and_join();
  for (uint32_t i = 0; i < connections; ++i) {
    // A protocol that was (re)starting when it was terminated clears the
    // flags again: terminate it until its thread has returned.
    while (!comm[i].finished.load()) {
      PROT_Terminate(PROT_PointToBuffer(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    comm[i].thread.join();
  }
  // Clients still waiting for a connection are closed in order.
  TCPCH_close_listeners();
  CON_line("\n **** Exiting VYN Offline Programming ****\n");
  return 0;
}
