// The stand-in IEC 61850 server stack.
#include "netmods/iec61850stack.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/fwlock.h"
#include "host/amx_ravo.h"
#include "host/host_thread.h"
#include "host/time_ravo.h"
#include "netmods/iec61850glue.h"
#include "netmods/iec61850scl.h"
#include "netmods/mha.h"

namespace {

// Once a second the stack's thread compares the folder with its previous listing, reports the
// differences to the glue, then acts on the glue's state: parse a configuration or do the running
// upkeep. A parse replaces the configuration, the stored controls and the deadband flag together
// under the framework lock, and lookups, controls and reads all work from those globals. Controls
// taken from clients are what the modules' later lookups return, while a read goes from attribute
// path to mapping text to a glue getter. The start call has to precede the first pass, since it
// claims the file user and sets the working folder.
constexpr FsCaller kStack = FsCaller::Iec61850Stack;
constexpr unsigned kTickMs = 200;
// Bounds one scan's listing. Entries that are skipped, such as folders and the log, do not count
// towards it.
constexpr std::size_t kMaxFilesSeen = 64;
constexpr char kRejected[] = "CID file parsing failed\r\n";

// The configuration of the file that runs, and the controls received
// (under the framework lock).
SclConfiguration configuration;
// True only after an accepted parse; while it is false the configuration is empty and node_named
// finds nothing.
bool configured = false;
// The latest value received for one control. A node and reference pair has at most one entry, and
// boolean controls share the list as 0 or 1.
struct ControlValue {
  std::string node;
  std::string reference;
  int32_t value;
};
std::vector<ControlValue> controls;
// A module fetched its deadbands since the stack entered RUNNING.
bool deadbands_fetched = false;

// The files of "/IEC61850" as the last scan saw them (the stack's thread).
struct SeenFile {
  std::string name;
  uint32_t size;
  uint32_t time;
};
std::vector<SeenFile> seen;

// The pointer leads into the global configuration and dangles once a parse replaces it, so use it
// only while holding the framework lock. Null covers an unknown name as well as no configuration.
const SclNode* node_named(const char* name) {
  if (!configured || name == nullptr) return nullptr;
  for (const SclNode& n : configuration.nodes)
    if (n.name == name) return &n;
  return nullptr;
}

bool qualified(const char* logical_device) {
  return logical_device != nullptr && configuration.logical_device == logical_device;
}

const ControlValue* control_of(const char* node, const char* reference) {
  for (const ControlValue& c : controls)
    if (c.node == node && c.reference == reference) return &c;
  return nullptr;
}

// "CO$<data object>$Oper$ctlVal": the data object, empty for another form.
std::string controlled_object(const char* reference) {
  const std::string r = reference != nullptr ? reference : "";
  const std::string head = "CO$";
  const std::string tail = "$Oper$ctlVal";
  // The strict length test keeps prefix and suffix from overlapping and leaves at least one
  // character between them. "CO$SPCSO1$Oper$ctlVal" has 21 characters; less 3 in front and 12
  // behind, the 6 of "SPCSO1" remain. "CO$$Oper$ctlVal" has exactly 15 and is refused.
  if (r.size() <= head.size() + tail.size() || r.compare(0, head.size(), head) != 0 ||
      r.compare(r.size() - tail.size(), tail.size(), tail) != 0)
    return "";
  return r.substr(head.size(), r.size() - head.size() - tail.size());
}

bool node_has_object(const SclNode& node, const std::string& object) {
  return !object.empty() && std::find(node.objects.begin(), node.objects.end(), object) != node.objects.end();
}

// Overwrites the entry of the same node and reference, so the list grows only with distinct
// controls and a lookup finds the newest value.
void store_control(const char* node, const char* reference, int32_t value) {
  for (ControlValue& c : controls)
    if (c.node == node && c.reference == reference) {
      c.value = value;
      return;
    }
  controls.push_back(ControlValue{node, reference, value});
}

bool running() { return IEC61850GLUE_getIec61850StackState() == IEC61850GLUE_RUNNING; }

// The folder's files: each new or changed one an upload, each gone one a
// deletion.
void scan_folder() {
  std::vector<SeenFile> now;
  UfsiListing listing;
  // When the folder cannot be opened, the previous listing stays as it was; going on with an empty
  // one would report each known file as deleted.
  if (UFSI_openDirectory(kStack, UFSI_iec61850DirPath, &listing) != 0) return;
  while (now.size() < kMaxFilesSeen && UFSI_readDirectory(kStack, &listing) == 0) {
    // The log is left out because the stack writes it itself, and each entry added would otherwise
    // look like an upload.
    if (listing.is_file == 0 || std::strcmp(listing.name, IEC61850GLUE_LOG_FILE_NAME) == 0) continue;
    now.push_back(SeenFile{listing.name, listing.size, listing.time.seconds});
  }
  UFSI_closeDirectory(kStack, &listing);
  // Deletions compare names alone, so a file that merely changed is not reported as gone. One that
  // grows from 100 to 120 bytes fails only the size comparison in the next loop and counts as an
  // upload. After start-up the old listing is empty, so each file found is reported as new.
  for (const SeenFile& f : seen)
    if (std::none_of(now.begin(), now.end(), [&](const SeenFile& n) { return n.name == f.name; }))
      IEC61850GLUE_fileDeletedIn61850Dir(f.name.c_str());
  for (const SeenFile& f : now) {
    const bool same = std::any_of(seen.begin(), seen.end(), [&](const SeenFile& s) {
      return s.name == f.name && s.size == f.size && s.time == f.time;
    });
    if (!same) IEC61850GLUE_newFileIn61850Dir(f.name.c_str());
  }
  // Replaced last, since both loops above need the old listing.
  seen = std::move(now);
}

// Reads the CID file whole: false when it does not open, is larger than
// the folder may hold, or reads short.
bool read_cid_file(const char* name, std::vector<char>* text) {
  UfsiFile file;
  if (IEC61850GLUE_fileOpen(name, "r", &file) != 1) return false;
  const uint32_t size = UFSI_fileSize(&file);
  bool whole = false;
  // An empty file is refused here as well; the upper limit itself is still accepted.
  if (size > 0 && size <= IEC61850SCL_MAX_BYTES) {
    text->assign(size, '\0');
    whole = static_cast<uint32_t>(IEC61850GLUE_fileRead(text->data(), size, &file)) == size;
  }
  // Done before the close because it needs the open file, and also when the size was refused or
  // the read fell short.
  IEC61850GLUE_storeTimeStampOfCidFile(&file);
  IEC61850GLUE_fileClose(&file);
  return whole;
}

void parse_cid_file() {
  char name[IEC61850GLUE_CID_NAME_SIZE];
  // Only result 2 goes on to a parse; for another result no event is sent from here.
  if (IEC61850GLUE_getValidCidFileName(name) != 2) return;
  IEC61850GLUE_updateIec61850StackState(IEC61850GLUE_EV_PARSE_STARTED);
  std::vector<char> text;
  // A file that cannot be read keeps error 0, the number the parser also gives for refused
  // constructs. Acceptance is -1, so an unread file cannot pass as accepted.
  int error = 0;
  const bool read = read_cid_file(name, &text);
  {
    // The lock spans the parse and the swap, so no holder of it sees a new configuration with old
    // controls. Reading the file and writing the log stay outside it.
    FrameworkLock lock;
    // Must precede the parser, which relies on this bookkeeping having been begun.
    IEC61850GLUE_initializeParsedInformation();
    SclConfiguration parsed;
    if (read) error = IEC61850SCL_parse(text.data(), text.size(), &parsed);
    configured = error == IEC61850SCL_ACCEPTED;
    // A rejected file also discards the configuration that was in use; there is no falling back to
    // it. The controls go too, as their references belong to the old file.
    configuration = configured ? std::move(parsed) : SclConfiguration{};
    controls.clear();
    deadbands_fetched = false;
  }
  if (error != IEC61850SCL_ACCEPTED) {
    // The number is set before the log call, which writes the error text belonging to it. The
    // rejection line with the file name follows, and the stop event comes last.
    IEC61850GLUE_setParsingErrorType(static_cast<uint32_t>(error));
    IEC61850GLUE_addParsingErrorMessageToLogFileAndResetError();
    IEC61850GLUE_addEntryWithTimeStampToLogFile(kRejected, name);
    IEC61850GLUE_updateIec61850StackState(IEC61850GLUE_EV_STOPPED_ERROR);
    return;
  }
  IEC61850GLUE_updateIec61850StackState(IEC61850GLUE_EV_PARSE_OK);
}

void running_pass() {
  FrameworkLock lock;
  IEC61850GLUE_setLln0TimeStamp();
  IEC61850GLUE_updateRdreLogicalNodeParameters();
  // A lookup only raises the flag; the mark is made here, in the next running pass, so it does not
  // happen in the middle of a module's lookup.
  if (IEC61850GLUE_getIec61850DeadbandState() == 1 && deadbands_fetched) IEC61850GLUE_markDeadbandsRead();
}

// Copies a value into the answer's text, cut to fit.
void put_text(Iec61850Value* out, const char* text) {
  // strncpy adds no terminator when the source fills the space, hence the explicit zero after at
  // most 64 characters.
  std::strncpy(out->text, text != nullptr ? text : "", sizeof out->text - 1);
  out->text[sizeof out->text - 1] = '\0';
}

}  // namespace

// Takes no lock itself, so the caller must hold the framework lock; the same goes for the two
// control lookups below.
uint32_t IEC61850STACK_deadband(const char* logical_device, const char* logical_node, const char* reference) {
  // Raised before the arguments are checked, so a lookup that finds nothing counts as a fetch.
  // Otherwise a file without any deadband would never have them marked as read.
  if (IEC61850GLUE_getIec61850DeadbandState() == 1) deadbands_fetched = true;
  const SclNode* node = node_named(logical_node);
  if (node == nullptr || reference == nullptr || !qualified(logical_device)) return IEC61850GLUE_NO_DEADBAND;
  for (const SclDeadband& d : node->deadbands)
    if (d.reference == reference) return d.value;
  return IEC61850GLUE_NO_DEADBAND;
}

uint32_t IEC61850STACK_booleanControlValue(const char* logical_device, const char* logical_node,
                                           const char* reference) {
  if (node_named(logical_node) == nullptr || reference == nullptr || !qualified(logical_device)) return 0;
  const ControlValue* c = control_of(logical_node, reference);
  // No control received and a received 0 both answer 0.
  return c != nullptr && c->value != 0 ? 1 : 0;
}

int32_t IEC61850STACK_integerControlValue(const char* logical_device, const char* logical_node, const char* reference) {
  if (node_named(logical_node) == nullptr || reference == nullptr || !qualified(logical_device))
    return IEC61850GLUE_NO_INTEGER_CONTROL;
  const ControlValue* c = control_of(logical_node, reference);
  return c != nullptr ? c->value : IEC61850GLUE_NO_INTEGER_CONTROL;
}

int IEC61850STACK_operateBooleanControl(const char* logical_node, const char* reference, uint32_t value) {
  FrameworkLock lock;
  // An empty node name is turned away early because it would compare equal to a GGIO name that is
  // itself empty.
  if (!running() || logical_node == nullptr || logical_node[0] == '\0') return 0;
  const SclNode* node = node_named(logical_node);
  const std::string object = controlled_object(reference);
  // rfind with position 0 tests only the start of the text: "SPCSO1" gives 0, while "XSPCSO1"
  // gives npos and is refused.
  if (node == nullptr || object.rfind("SPCSO", 0) != 0 || !node_has_object(*node, object)) return 0;
  // Stays 0 for a node that is neither the on-board nor the expansion GGIO, so such a control is
  // refused even when the file configures it.
  int allowed = 0;
  if (std::strcmp(logical_node, IEC61850GLUE_getOnboardGGIOLogicalNodeName()) == 0)
    allowed = IEC61850GLUE_isControlAllowedForOnboardGgioModule(reference);
  else if (std::strcmp(logical_node, IEC61850GLUE_getExpansionGGIOLogicalNodeName()) == 0)
    allowed = IEC61850GLUE_isControlAllowedForExpGgioModuleDigitalOutput(reference);
  if (allowed != 1) return 0;
  store_control(logical_node, reference, value != 0 ? 1 : 0);
  return 1;
}

int IEC61850STACK_operateIntegerControl(const char* logical_node, const char* reference, int32_t value) {
  FrameworkLock lock;
  // Integer controls exist for the expansion node only; the on-board one is refused here.
  if (!running() || logical_node == nullptr || logical_node[0] == '\0' ||
      std::strcmp(logical_node, IEC61850GLUE_getExpansionGGIOLogicalNodeName()) != 0)
    return 0;
  const SclNode* node = node_named(logical_node);
  const std::string object = controlled_object(reference);
  if (node == nullptr || object.rfind("ISCSO", 0) != 0 || !node_has_object(*node, object)) return 0;
  // The permission is asked without the reference, so one answer applies to all analog outputs.
  if (IEC61850GLUE_isControlAllowedForExpGgioModuleAnalogOutput() != 1) return 0;
  store_control(logical_node, reference, value);
  return 1;
}

int IEC61850STACK_readMapping(const char* mapping, Iec61850Value* out) {
  *out = Iec61850Value{};
  char text[IEC61850SCL_TEXT + 1] = {};
  // Copies at most 64 characters into 65 zeroed bytes, so the text stays terminated, and the
  // tokenizer works on this copy rather than on the caller's string.
  std::strncpy(text, mapping != nullptr ? mapping : "", IEC61850SCL_TEXT);
  char empty[5][1] = {{0}, {0}, {0}, {0}, {0}};
  // Each pointer starts at an empty string, so a token the tokenizer does not set reads as empty
  // text instead of a null pointer.
  char *t0 = empty[0], *t1 = empty[1], *t2 = empty[2], *t3 = empty[3], *t4 = empty[4];
  IEC61850GLUE_breakStringIntoTokens(text, &t0, &t1, &t2, &t3, &t4);
  FrameworkLock lock;
  const int32_t c = IEC61850GLUE_getDataMapCategory(t0);
  // Stored before the dispatch, so a category without a getter is still visible to the caller next
  // to a result of 0.
  out->category = c;
  auto unsigned_answer = [out](uint32_t v) {
    out->kind = Iec61850ValueKind::Unsigned;
    out->unsigned_value = v;
    return 1;
  };
  auto quality = [out](uint8_t q) {
    out->kind = Iec61850ValueKind::Quality;
    out->unsigned_value = q;
    return 1;
  };
  auto time = [out, t1](int32_t category) {
    out->kind = Iec61850ValueKind::Time;
    IEC61850GLUE_getTimeStamp(t1, t1, category, &out->time);
    return 1;
  };
  switch (c) {
    case 0:
      out->kind = Iec61850ValueKind::Boolean;
      out->unsigned_value = IEC61850GLUE_getBooleanValueFromVyn(t1);
      return 1;
    case 1:
      out->kind = Iec61850ValueKind::Integer;
      out->integer = IEC61850GLUE_getInt32ValueFromVyn(t1);
      return 1;
    case 2:
    case 3:
      out->kind = Iec61850ValueKind::Float;
      out->real = IEC61850GLUE_getFloatValueFromVyn(t1);
      return 1;
    case 4:
      out->kind = Iec61850ValueKind::Text;
      // The kind is already Text when the getter fails, so callers must go by the return value.
      return IEC61850GLUE_getStringValueFromVyn(t1, out->text, sizeof out->text) == 1 ? 1 : 0;
    case 5:
    case 14: return quality(IEC61850GLUE_getQualityByte1ForThisLeaf(t1));
    case 6:
    case 9:
    case 15:
    case 19: return time(c);
    case 7:
    case 8:
    case 10: return unsigned_answer(1);  // the stack's own node and device: on, healthy
    case 11:
      out->kind = Iec61850ValueKind::Text;
      put_text(out, configuration.config_version.c_str());
      return 1;
    case 12: return unsigned_answer(IEC61850GLUE_getCommonAttributeMod(t1));
    case 13: return unsigned_answer(IEC61850GLUE_getCommonAttributeBeh(t1));
    case 16: return unsigned_answer(IEC61850GLUE_getCommonAttributeHealth(t1));
    case 17: return unsigned_answer(IEC61850GLUE_getRdreRcdMade(t1));
    case 18: return unsigned_answer(IEC61850GLUE_getRdreFltNum(t1));
    case 20:
    case 24:
    case 28:
      out->kind = Iec61850ValueKind::Float;
      out->real = IEC61850GLUE_getHarmonicValue(t1, t2, t3, t4, c);
      return 1;
    case 21:
    case 25:
    case 29: return quality(IEC61850GLUE_getQualityByte1ForThisHarmonics(t1, t2, t3, t4, c));
    case 22:
    case 26:
    // The harmonic categories repeat in steps of four, and the division yields the group: 22 gives
    // 0, 26 gives 1 and 30 gives 2.
    case 30: return unsigned_answer(MHA_getEvalTime(t1, static_cast<uint32_t>((c - 22) / 4)));
    case 23:
    case 27:
    // Same grouping from base 23: 23, 27 and 31 give 0, 1 and 2.
    case 31: return unsigned_answer(MHA_getNumCycles(t1, static_cast<uint32_t>((c - 23) / 4)));
    default: return 0;
  }
}

int IEC61850STACK_readAttribute(const char* logical_node, const char* path, Iec61850Value* out) {
  *out = Iec61850Value{};
  // A copy, because the lock is released before the mapping is evaluated and a parse may replace
  // the configuration in between.
  std::string mapping;
  {
    FrameworkLock lock;
    const SclNode* node = running() ? node_named(logical_node) : nullptr;
    if (node == nullptr || path == nullptr) return 0;
    // The loop does not stop at a match, so if a path occurs twice the last mapping counts.
    for (const SclAttribute& a : node->attributes)
      if (a.path == path) mapping = a.mapping;
    if (mapping.empty()) return 0;
  }
  return IEC61850STACK_readMapping(mapping.c_str(), out);
}

void IEC61850STACK_start() {
  UFSI_becomeFileUser(kStack);
  UFSI_changeWorkingDirectory(kStack, UFSI_iec61850DirPath);
  IEC61850GLUE_initializeLogFile();
  FrameworkLock lock;
  IEC61850GLUE_initRdreLogicalNodeParameters();
}

void IEC61850STACK_pass() {
  scan_folder();
  // Read after the scan, so a state change caused by the reports is acted on in the same pass.
  const int32_t state = IEC61850GLUE_getIec61850StackState();
  if (state == IEC61850GLUE_NEEDS_PARSING)
    parse_cid_file();
  else if (state == IEC61850GLUE_RUNNING)
    running_pass();
}

void IEC61850STACK_stop() { UFSI_releaseFileUser(kStack); }

void IEC61850STACK_task(const std::atomic<bool>& stop) {
  HOST_set_task_id(IEC61850STACK_TASK_ID);
  IEC61850STACK_start();
  // Starting from the current second makes the first pass wait for the next change of the clock.
  uint32_t remembered = HOST_clock_seconds();
  while (!stop.load()) {
    const uint32_t now = HOST_clock_seconds();
    // Testing for a difference rather than an increase keeps passes coming when the clock is set
    // back. Several seconds missed during a long pass lead to one pass, not several.
    if (now != remembered) {
      IEC61850STACK_pass();
      remembered = now;
    }
    HOST_sleep_unless_stopped(stop, kTickMs);
  }
  IEC61850STACK_stop();
}

// Clears only this stack's own data; the glue's state is left alone.
void IEC61850STACK_resetForTest() {
  FrameworkLock lock;
  configuration = SclConfiguration{};
  configured = false;
  controls.clear();
  deadbands_fetched = false;
  seen.clear();
}
