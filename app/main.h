// Program entry: options, start-up, banner, threads, console and shut-down.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr int MAIN_MAX_COMM_TASKS = 8;
inline constexpr std::size_t MAIN_PORT_NAME_SIZE = 24;  // 23 characters and the NUL
inline constexpr std::size_t MAIN_IDENTIFIER_MAX = 32;
inline constexpr std::size_t MAIN_CONSOLE_LINE_MAX = 49;

// Protocol numbers of the connections.
inline constexpr int16_t MAIN_PROTOCOL_VYN = 0;
inline constexpr int16_t MAIN_PROTOCOL_MODBUS_RTU = 1;
inline constexpr int16_t MAIN_PROTOCOL_MODBUS_TCP = 203;

// Settings of the connections' protocol run.
inline constexpr int32_t MAIN_COMM_UNIT_ID = 100;
inline constexpr int32_t MAIN_COMM_BAUD = 9600;
inline constexpr int32_t MAIN_COMM_RX_TIMEOUT_MS = 1000;
inline constexpr int32_t MAIN_COMM_LINE = 0;
inline constexpr unsigned MAIN_COMM_RESTART_PAUSE_MS = 500;
inline constexpr unsigned MAIN_HIGH_SPEED_TICK_MS = 8;
inline constexpr uint16_t MAIN_WAVEFORM_RECORDERS = 14;

// File-level state of the program entry; set while the options are read and
// not changed once the threads run.
extern uint32_t main_maxNumCommTasks;
extern char main_sharedMemoryIdentifier[MAIN_IDENTIFIER_MAX + 1];
extern const char* main_sharedMemoryIdentifier_p;
extern int32_t main_installFmwkOnStartup;
extern int16_t main_protocolToUse;
extern char main_tcpPort[MAIN_MAX_COMM_TASKS][MAIN_PORT_NAME_SIZE];
extern int32_t main_showExtendedMenu;
extern int32_t INIT_ModsetupSuccess;

extern const char* const main_helpMessages[4];
extern const char* const main_extendedHelpMessages[7];

// Sets every option to its initial value (the port names to ":7700").
void MAIN_reset_options();

// Reads the command line. Returns -1 when the program goes on, or the exit
// status with which it must end at once (usage text printed).
int MAIN_read_options(int argc, char** argv);
void main_showExeHelp(const char* program);

void MAIN_print_banner();

// What a console line asks of the main loop.
enum class ConsoleAction { Continue, Quit };
// Carries out one console line (only its first character counts).
ConsoleAction MAIN_console_command(std::string_view line);

// Splits console input into lines: a line ends at CR or LF (a CR LF pair
// ends one line) or after its 49th character. Echoes each key as it comes.
class ConsoleLineReader {
 public:
  // Feeds one key; returns true when a line is complete (then `line()`).
  bool feed(char key);
  const std::string& line() const { return line_; }

 private:
  std::string pending_;
  std::string line_;
  bool last_was_cr_ = false;
};

// The thread routines. Each runs until its stop flag is set.
// Connection thread i: the protocol of connection i, installed and run again
// and again on the port name main_tcpPort[i].
void main_tcpipCommThread(uint32_t index, const std::atomic<bool>& stop);
// Once per wall-clock second: the event counter, the demo generator, the
// Clock module, the one-second and high-speed sequences and the harmonics.
// Asleep in between, until the second turns.
void main_vynModuleExecutionThread(const std::atomic<bool>& stop);
// Every 8 ms while a Waveform Recorder records: its waveform step. Asleep
// while none does, until one starts.
void main_vynModuleHsExecutionThread(const std::atomic<bool>& stop);
// One pass of the module-execution thread (the caller holds no lock).
void MAIN_module_execution_pass();
// One step of the high-speed thread, under the framework lock: the waveform
// step of every recorder when one records (true), else nothing (false).
bool MAIN_high_speed_step();

// The threads' loops with the waits between their steps given: the threads
// pass their sleeps, a test waits of its own on a fixed clock. Each wait
// returns early once `stop` is set.
using MainWait = std::function<void(const std::atomic<bool>& stop)>;
// From the second `remembered` on: a pass whenever the wall-clock second
// differs from the last one passed, then `next_second`.
void MAIN_module_execution_loop(const std::atomic<bool>& stop, uint32_t remembered, const MainWait& next_second);
// A step; then `pause` when it stepped, else `until_recording`.
void MAIN_high_speed_loop(const std::atomic<bool>& stop, const MainWait& pause, const MainWait& until_recording);

int MAIN_run(int argc, char** argv);
