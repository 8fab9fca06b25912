/*
 * Formats trace messages and hex dumps and sends them to the console, a log file or both. Two
 * independent switches choose the targets, and with both off a call returns before it formats
 * anything. Text is built complete first and handed to emit in one piece; the mutex then covers
 * only the file write.
 */
#include "comms/commtrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "host/console_io.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::atomic<bool> debug_on{false};       // console trace
std::atomic<bool> debug_logging{false};  // log-file trace
// The open log file; the mutex guards it and keeps trace lines whole. It is a
// leaf lock: nothing else is taken while it is held (the console's own lock
// aside).
std::mutex debug_mutex;
std::unique_ptr<std::FILE, FileCloser> debug_logfile;

// The caller must hold debug_mutex.
void close_log_locked() {
  debug_logging = false;
  debug_logfile.reset();
}

void emit(const std::string& text) {
  if (debug_on) CON_write(text);
  if (debug_logging) {
    std::lock_guard lock(debug_mutex);
    // Checked again under the lock, since the log may have been closed after the flag was tested.
    if (debug_logfile) {
      std::fwrite(text.data(), 1, text.size(), debug_logfile.get());
      std::fflush(debug_logfile.get());
    }
  }
}

}  // namespace

void debugInstall() {
  debug_on = false;
  debug_logging = false;
}

void debugRemove() {
  std::lock_guard lock(debug_mutex);
  if (debug_logging) close_log_locked();
}

void debugOn() { debug_on = true; }
void debugOff() { debug_on = false; }

int debugLogOn(const char* path) {
  if (path == nullptr) return 0;
  std::lock_guard lock(debug_mutex);
  // The old log is closed first, so a failed open leaves file logging off.
  close_log_locked();
  // Mode r+ does not create a file: the path must exist, and writing continues at its end.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "r+"));
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return 0;
  debug_logfile = std::move(file);
  debug_logging = true;
  return 1;
}

void debugLogOff() {
  std::lock_guard lock(debug_mutex);
  close_log_locked();
}

void debugMessage(const char* format, ...) {
  if (format == nullptr || (!debug_on && !debug_logging)) return;
  std::va_list args;
  va_start(args, format);
  std::va_list copy;
  // Measuring uses up an argument list, so it runs on a copy.
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length > 0) {
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    emit(text);
  }
  va_end(args);
}

void debugBuffer(std::size_t length, const void* data) {
  if (!debug_on && !debug_logging) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (bytes == nullptr) length = 0;
  char chunk[24];
  std::snprintf(chunk, sizeof chunk, "(%u) ", static_cast<unsigned>(length));
  std::string text = chunk;
  // Three characters per byte plus the newline.
  text.reserve(text.size() + 3 * length + 1);
  for (std::size_t i = 0; i < length; ++i) {
    std::snprintf(chunk, sizeof chunk, "%02x ", bytes[i]);
    text += chunk;
  }
  text += '\n';
  emit(text);
}
