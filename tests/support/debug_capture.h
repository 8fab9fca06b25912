// The slot-0 debug output of a test, collected as text while the object
// lives (the slot is emptied again at the end).
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/debug.h"

namespace fixture {

class DebugCapture {
 public:
  DebugCapture() {
    text_().clear();
    registerDebugOutput(0, write);
  }
  ~DebugCapture() { registerDebugOutput(0, nullptr); }
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;

  const std::string& text() const { return text_(); }
  // The text so far, which is then cleared.
  std::string take() {
    std::string out;
    out.swap(text_());
    return out;
  }

 private:
  static std::string& text_() {
    static std::string t;
    return t;
  }
  static void write(const char* format, std::va_list args) {
    char buffer[DEBUG_FORMAT_BUFFER_SIZE];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    text_() += buffer;
  }
};

}  // namespace fixture
