// Program entry: options, start-up, banner, threads, console and shut-down.
#pragma once
#include <cstddef>
#include <cstdint>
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

int MAIN_run(int argc, char** argv);
