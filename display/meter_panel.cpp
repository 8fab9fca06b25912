// meter_panel: shows and presses the front panel of a running offline meter
// through its viewer link (display/viewer_link.h).
//
//   meter_panel [-i ID] show             the panel as text, with the LEDs
//   meter_panel [-i ID] watch            the same, redrawn until Ctrl-C
//   meter_panel [-i ID] snapshot FILE    the raster as PBM, or PNG for *.png
//   meter_panel [-i ID] press BUTTON     up, down, enter or demand
//   meter_panel [-i ID] release
//   meter_panel [-i ID] hold BUTTON SECONDS
//
// It never creates the block or the events: without a running meter of
// that identifier, or for an object it may not use, it says why and ends
// with status 1, as for a bad argument. "press" and "hold" interrupted by
// SIGINT, SIGTERM, SIGHUP or SIGQUIT release the button before they end
// (status 128 + the signal's number).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/viewer_link.h"
#include "host/named_objects.h"
#include "host/termination_signals.h"

namespace {

constexpr std::size_t kIdentifierMax = 32;
constexpr double kHoldMaxSeconds = 600.0;
constexpr int kPngScale = 3;

void usage() {
  std::fprintf(stderr,
               "Usage: meter_panel [-i <identifier>] <command>\n"
               "  show                      print the panel and its LEDs\n"
               "  watch                     print them again every 200 ms until Ctrl-C\n"
               "  snapshot <file>           write the raster as PBM, or PNG when the file ends in .png\n"
               "  press up|down|enter|demand\n"
               "  release\n"
               "  hold up|down|enter|demand <seconds>\n");
}

int fail(const std::string& message) {
  std::fprintf(stderr, "meter_panel: %s\n", message.c_str());
  return 1;
}

bool valid_identifier(const char* text) {
  const std::size_t n = std::strlen(text);
  if (n > kIdentifierMax) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

int button_event(const std::string& name) {
  if (name == "up") return BTN_UP_EVENT;
  if (name == "down") return BTN_DOWN_EVENT;
  if (name == "enter") return BTN_ENTER_EVENT;
  if (name == "demand") return BTN_DEMAND_EVENT;
  return -1;
}

std::string why(const std::string& what, NamedResult r, int error, const std::string& identifier) {
  if (r == NamedResult::Missing)
    return "no running meter with identifier \"" + identifier + "\" (" + what + " does not exist)";
  std::string text = what + " " + HOST_named_result_text(r);
  if (r == NamedResult::Failed && error != 0) text += std::string(": ") + std::strerror(error);
  return text;
}

// The signals that end a button command early. They are held back while
// it runs, so that a pressed button is always released before it ends.
sigset_t interrupting_signals() { return HOST_termination_signals(); }

// Waits up to `seconds` for one of the interrupting signals (held back):
// the signal, or 0 when the time passed.
int wait_for_interrupt(double seconds) {
  const sigset_t set = interrupting_signals();
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now());
    const long long ns = std::max<long long>(0, left.count());
    const timespec limit{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    const int sig = sigtimedwait(&set, nullptr, &limit);
    if (sig > 0) return sig;
    if (errno == EAGAIN) return 0;
    // EINTR: another signal; wait on for the rest.
  }
}

// After an interrupting signal: the status a shell gives a program it ended.
int interrupted(int sig) {
  std::fprintf(stderr, "meter_panel: interrupted by signal %d\n", sig);
  return 128 + sig;
}

bool pixel(const uint8_t* block, int x, int y) {
  return (block[y * DISP_BYTES_PER_ROW + x / 8] & (0x80 >> (x % 8))) != 0;
}

// Two raster rows per text line, in half blocks.
std::string text_art(const uint8_t* block) {
  std::string out;
  out += "+" + std::string(DISP_WIDTH, '-') + "+\n";
  for (int y = 0; y < DISP_ROWS; y += 2) {
    out += "|";
    for (int x = 0; x < DISP_WIDTH; ++x) {
      const bool top = pixel(block, x, y);
      const bool bottom = y + 1 < DISP_ROWS && pixel(block, x, y + 1);
      out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
    }
    out += "|\n";
  }
  out += "+" + std::string(DISP_WIDTH, '-') + "+\n";
  out += std::string("LED 1 (watt): ") + (block[DISP_LED1_OFFSET] != 0 ? "ON " : "off") +
         "   LED 2 (var): " + (block[DISP_LED2_OFFSET] != 0 ? "ON" : "off") + "\n";
  return out;
}

// ---- PNG, written without a library: stored deflate blocks -------------

uint32_t crc32(const uint8_t* data, std::size_t n, uint32_t crc = 0xFFFFFFFFu) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, crc32(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

std::vector<uint8_t> png(const uint8_t* block) {
  const int w = DISP_WIDTH * kPngScale;
  const int h = DISP_ROWS * kPngScale;
  // 8-bit grey: drawn pixels dark on a light panel.
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<std::size_t>((w + 1) * h));
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < w; ++x) raw.push_back(pixel(block, x / kPngScale, y / kPngScale) ? 0x20 : 0xD8);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  for (std::size_t pos = 0; pos < raw.size() || pos == 0;) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
             raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
    if (last) break;
  }
  put32(z, (b << 16) | a);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  put32(ihdr, static_cast<uint32_t>(w));
  put32(ihdr, static_cast<uint32_t>(h));
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

bool ends_with_png(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".png";
}

int snapshot(const uint8_t* block, const std::string& file) {
  std::vector<uint8_t> bytes;
  if (ends_with_png(file)) {
    bytes = png(block);
  } else {
    char header[32];
    const int n = std::snprintf(header, sizeof header, "P4\n%d %d\n", DISP_WIDTH, DISP_ROWS);
    bytes.assign(header, header + n);
    bytes.insert(bytes.end(), block, block + DISP_RASTER_BYTES);
  }
  FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return fail("cannot write " + file + ": " + std::strerror(errno));
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) return fail("cannot write " + file);
  return 0;
}

bool parse_seconds(const char* text, double* out) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(v) || v < 0 || v > kHoldMaxSeconds) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string identifier;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "-i") == 0) {
    if (arg + 1 >= argc || !valid_identifier(argv[arg + 1])) {
      usage();
      return fail("-i takes letters, digits, '_' and '-' (at most 32)");
    }
    identifier = argv[arg + 1];
    arg += 2;
  }
  if (arg >= argc) {
    usage();
    return 1;
  }
  const std::string command = argv[arg++];
  const int rest = argc - arg;

  if (command == "show" || command == "watch" || command == "snapshot") {
    if ((command == "snapshot") != (rest == 1) || rest > 1) {
      usage();
      return 1;
    }
    NamedSharedMemory block;
    const std::string name = std::string(DISP_SHARED_MEMORY_NAME) + identifier;
    if (const NamedResult r = block.open_existing(name, DISP_SHARED_MEMORY_BYTES, false); r != NamedResult::Ok)
      return fail(why("the panel block " + name, r, block.error(), identifier));
    if (command == "snapshot") return snapshot(block.data(), argv[arg]);
    if (command == "show") {
      std::fputs(text_art(block.data()).c_str(), stdout);
      return 0;
    }
    for (;;) {
      std::fputs(("\x1b[H\x1b[2J" + text_art(block.data())).c_str(), stdout);
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  int event = -1;
  double seconds = 0;
  if (command == "press" && rest == 1) {
    event = button_event(argv[arg]);
  } else if (command == "release" && rest == 0) {
    event = BTN_RELEASE_EVENT;
  } else if (command == "hold" && rest == 2) {
    event = button_event(argv[arg]);
    if (!parse_seconds(argv[arg + 1], &seconds)) {
      usage();
      return fail("hold takes a number of seconds from 0 to 600");
    }
  } else {
    usage();
    return 1;
  }
  if (event < 0) {
    usage();
    return fail("the buttons are up, down, enter and demand");
  }
  // From here until the button is released again, an interrupting signal
  // waits for us: it never ends the command between press and release.
  const sigset_t held_back = interrupting_signals();
  sigprocmask(SIG_BLOCK, &held_back, nullptr);
  const std::string name = BTN_RAVO_eventNames[static_cast<std::size_t>(event)] + identifier;
  NamedEvent signal;
  if (const NamedResult r = signal.open_existing(name); r != NamedResult::Ok)
    return fail(why("the button event " + name, r, signal.error(), identifier));
  if (command == "release") return signal.signal() ? 0 : fail("cannot signal " + name);
  NamedEvent release;
  const std::string release_name = BTN_RAVO_eventNames[BTN_RELEASE_EVENT] + identifier;
  if (const NamedResult r = release.open_existing(release_name); r != NamedResult::Ok)
    return fail(why("the button event " + release_name, r, release.error(), identifier));
  // A signal that came before the press: nothing is pressed.
  if (const int sig = wait_for_interrupt(0); sig != 0) return interrupted(sig);
  if (!signal.signal()) return fail("cannot signal " + name);
  // "press" leaves the button held; "hold" holds it for its time. A signal
  // in the meantime releases it first.
  const int sig = wait_for_interrupt(command == "hold" ? seconds : 0);
  if (command == "press" && sig == 0) return 0;
  if (!release.signal()) return fail("cannot signal " + release_name);
  return sig != 0 ? interrupted(sig) : 0;
}
