// The IEC 61850 tests' meter: the module kit's meter on a drive of its own
// (the user-file interface set up, so "/IEC61850" exists), the glue back at
// its start (state 1, an empty log ring, no configuration), retries without
// a pause, and the stand-in stack started as its thread starts it; CID
// files (support/cid_files.h) are dropped into the folder as a user copies
// them, and one stack pass at a time follows the module passes.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "framework/fwlock.h"
#include "netmods/iec61850glue.h"
#include "netmods/iec61850stack.h"
#include "support/cid_files.h"
#include "support/module_kit.h"
#include "support/temp_drive.h"

namespace iec61850kit {

using cidfiles::cid;

class Stack {
 public:
  Stack() {
    IEC61850GLUE_setRetryPauseForTest(0);
    IEC61850GLUE_resetStackStateForTest();
    IEC61850GLUE_clearLogFileArray();
    IEC61850STACK_resetForTest();
    IEC61850STACK_start();
  }
  ~Stack() {
    IEC61850STACK_stop();
    IEC61850STACK_resetForTest();
    IEC61850GLUE_resetStackStateForTest();
    IEC61850GLUE_clearLogFileArray();
    IEC61850GLUE_setRetryPauseForTest(IEC61850GLUE_RETRY_PAUSE_MS);
  }
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;

  tempdrive::Drive drive;  // made before the meter: its factory pass sets up the user files
  modkit::Meter meter;

  std::string folder_file(const std::string& name) const { return drive.user("/IEC61850/" + name); }
  // A file copied into "/IEC61850" (written aside, then renamed in).
  void copy_in(const std::string& name, const std::string& text) const {
    const std::string aside = drive.directory() + "/" + name + ".part";
    tempdrive::Drive::write(aside, text);
    std::filesystem::rename(aside, folder_file(name));
  }
  void remove(const std::string& name) const { std::filesystem::remove(folder_file(name)); }
  std::string log_file() const {
    auto bytes = tempdrive::Drive::read(folder_file("log.txt"));
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
  }
  // One second of the stack's thread.
  static void stack_pass() { IEC61850STACK_pass(); }
  // A second of the stack, then one of the modules.
  void second() {
    stack_pass();
    meter.pass();
  }
  static int32_t state() { return IEC61850GLUE_getIec61850StackState(); }
};

}  // namespace iec61850kit
