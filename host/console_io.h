// Console output of the program. Texts "written bare" go out as they are;
// texts "written as a line" get one line end added (as puts does). Every
// write is flushed so that piped output arrives at once, and writes from
// several threads do not interleave within one text.
#pragma once
#include <cstdarg>
#include <functional>
#include <string_view>

void CON_write(std::string_view text);                                           // bare
void CON_line(std::string_view text);                                            // text + "\n"
void CON_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));  // bare, formatted

// Tests capture the console by installing a sink; nullptr restores stdout.
void CON_set_sink(std::function<void(std::string_view)> sink);
