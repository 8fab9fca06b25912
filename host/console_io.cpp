/*
 * Delivers the program's text to standard output or to an installed sink. Each kind of write
 * prepares its complete text first and hands it to emit in one piece. One mutex covers both the
 * delivery and the change of the sink, so a sink is never replaced while a text is going through
 * it.
 */
#include "host/console_io.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {
// A local static is built on first use, so output works even during the start-up of other static
// objects.
std::mutex& console_mutex() {
  static std::mutex m;
  return m;
}
std::function<void(std::string_view)>& console_sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}
void emit(std::string_view text) {
  std::lock_guard<std::mutex> lock(console_mutex());
  if (console_sink()) {
    // The sink runs with the mutex held, so it must not write to the console or install a sink
    // itself.
    console_sink()(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
}  // namespace

void CON_write(std::string_view text) { emit(text); }

void CON_line(std::string_view text) {
  std::string s(text);
  s.push_back('\n');
  emit(s);
}

void CON_printf(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  // The first formatting pass uses up args; a text too long for the small buffer needs this copy
  // for a second pass.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(copy);
    return;
  }
  // n leaves out the NUL: 511 characters still fit, 512 take the heap path.
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(copy);
    emit(std::string_view(small, static_cast<std::size_t>(n)));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, copy);
  va_end(copy);
  big.resize(static_cast<std::size_t>(n));
  emit(big);
}

void CON_set_sink(std::function<void(std::string_view)> sink) {
  std::lock_guard<std::mutex> lock(console_mutex());
  console_sink() = std::move(sink);
}
