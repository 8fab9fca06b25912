// The CID file reader of the stand-in stack (expat).
#include "netmods/iec61850scl.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

#include "framework/str_util.h"
#include "netmods/iec61850glue.h"

namespace {

// Error numbers of the log's texts.
enum SclError : int {
  // These values index the log's text table and must stay in step with it. Number 1, the hint
  // about the key, is not raised by this reader.
  ERR_PARSING = 0,
  ERR_PARAMETER = 2,
  ERR_SECOND_IED = 3,
  ERR_SECOND_ACCESS_POINT = 4,
  ERR_LOGICAL_NODE = 5,
  ERR_NO_DO_NAME = 6,
  ERR_NO_DA_NAME = 7,
  ERR_HARMONICS_MEMBER = 8,
  ERR_DATA_SET_PLACE = 9,
  ERR_DATA_SETS = 10,
  ERR_MEMBERS = 11,
  ERR_REPORT_PLACE = 12,
  ERR_BRCBS = 13,
  ERR_URCBS = 14,
  ERR_REPORT_DATA_SET = 15,
  ERR_SHARED_DATA_SET = 16,
};

// Turns a null attribute into an empty text and limits the length. Names that are compared later,
// such as data set names, must both pass through here, or a cut one would not match its full form.
std::string cut(const char* text) {
  std::string s = text != nullptr ? text : "";
  if (s.size() > IEC61850SCL_TEXT) s.resize(IEC61850SCL_TEXT);
  return s;
}

// The state of one parse, handed to the expat callbacks as user data. on_start opens things and
// on_end closes them, so node, path and the in_ flags describe where in the document the parser
// stands. Names and counts with limits are kept partly here and partly in the glue.
struct Reader {
  XML_Parser parser = nullptr;
  SclConfiguration* out = nullptr;
  int error = IEC61850SCL_ACCEPTED;
  std::size_t depth = 0;
  std::size_t elements = 0;
  std::vector<std::string> open;  // element names from the root
  // Points into out->nodes, so the vector must not reallocate while a node is open.
  SclNode* node = nullptr;        // the logical node being read
  bool in_lln0 = false;
  std::vector<std::string> path;  // DOI, SDI and DAI names inside the node
  std::size_t members = 0;        // of the data set being read
  bool in_data_set = false;
  bool in_val = false;
  std::string val;
  std::string dai_name;
  std::string dai_mapping;
  bool in_dai = false;
  std::vector<std::string> data_sets;    // names of LN0's data sets
  // Compared with data_sets after the document, because a report may stand before the data set it
  // names.
  std::vector<std::string> report_sets;  // datSet of each report control block

  // The first error is kept, as later ones may just follow from it. Expat can still deliver a
  // callback after being stopped, so the handlers must cope with being called once more.
  void fail(int e) {
    if (error == IEC61850SCL_ACCEPTED) error = e;
    XML_StopParser(parser, XML_FALSE);
  }
  // The current element is already on the stack when this is asked, so its parent is the last but
  // one.
  const char* parent() const { return open.size() >= 2 ? open[open.size() - 2].c_str() : ""; }
};

const char* attribute(const XML_Char** atts, const char* name) {
  // Expat passes names and values in turn, ended by a null, hence the step of 2.
  for (int k = 0; atts[k] != nullptr; k += 2)
    if (std::strcmp(atts[k], name) == 0) return atts[k + 1];
  return nullptr;
}

bool empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// Joins the names with "$": the path A, phsA and the last name db give "A$phsA$db".
std::string joined(const std::vector<std::string>& path, const std::string& last) {
  std::string s;
  for (const std::string& p : path) s += p + "$";
  return s + last;
}

// The node's name is prefix, class and instance in a row, so an empty prefix, "MMXU" and "1" give
// "MMXU1". Prefix and instance may be missing, the class may not.
void start_logical_node(Reader& r, const XML_Char** atts, bool zero) {
  const char* cls = attribute(atts, "lnClass");
  // A missing class is a parameter error, whereas a node inside another node is an error of
  // structure.
  if (empty(cls) || r.node != nullptr) return r.fail(empty(cls) ? ERR_PARAMETER : ERR_PARSING);
  const char* prefix = attribute(atts, "prefix");
  const char* inst = attribute(atts, "inst");
  const std::string name =
      cut((std::string(prefix != nullptr ? prefix : "") + cls + (inst != nullptr ? inst : "")).c_str());
  if (IEC61850GLUE_validateLogicalNodeFullName(name.c_str()) != 1) return r.fail(ERR_LOGICAL_NODE);
  r.out->nodes.push_back(SclNode{name, {}, {}, {}});
  r.node = &r.out->nodes.back();
  r.in_lln0 = zero;
}

void start_data_set_member(Reader& r, const XML_Char** atts) {
  const char* do_name = attribute(atts, "doName");
  const char* da_name = attribute(atts, "daName");
  if (empty(do_name)) return r.fail(ERR_NO_DO_NAME);
  if (empty(da_name)) return r.fail(ERR_NO_DA_NAME);
  const char* cls = attribute(atts, "lnClass");
  if (cls != nullptr && std::strcmp(cls, "MHAI") == 0) {
    // Takes the part before the first dot, or the whole name without one, so "HA.phsAHar" is
    // recognised as "HA".
    const std::string first = std::string(do_name).substr(0, std::string(do_name).find('.'));
    if (first == "HA" || first == "HPhV" || first == "HPPV") return r.fail(ERR_HARMONICS_MEMBER);
  }
  // Counts first and compares after, so exactly the maximum is accepted and the next member fails.
  if (++r.members > IEC61850GLUE_MAX_DATA_SET_MEMBERS) return r.fail(ERR_MEMBERS);
}

void start_report(Reader& r, const XML_Char** atts) {
  if (r.node == nullptr || !r.in_lln0 || r.path.size() != 0) return r.fail(ERR_REPORT_PLACE);
  const char* buffered = attribute(atts, "buffered");
  // Only the exact text "true" makes a buffered report; a missing attribute means unbuffered.
  const bool brcb = buffered != nullptr && std::strcmp(buffered, "true") == 0;
  uint32_t number = 0;
  // The glue counts the two kinds separately and refuses one beyond its limit. The number it hands
  // back is not needed here.
  if (brcb ? IEC61850GLUE_updateBrcbInformation(&number) != 1 : IEC61850GLUE_updateUrcbInformation(&number) != 1)
    return r.fail(brcb ? ERR_BRCBS : ERR_URCBS);
  const std::string set = cut(attribute(atts, "datSet"));
  IEC61850GLUE_storeThisReportDataSetName(brcb ? 1 : 2, set.c_str());
  r.report_sets.push_back(set);
}

void XMLCALL on_start(void* data, const XML_Char* element, const XML_Char** atts) {
  Reader& r = *static_cast<Reader*>(data);
  // Bounds nesting and total size before anything is stored. The depth is counted down again at
  // each end tag, the number of elements is not.
  if (++r.depth > IEC61850SCL_MAX_DEPTH || ++r.elements > IEC61850SCL_MAX_ELEMENTS) return r.fail(ERR_PARSING);
  r.open.emplace_back(element);
  const std::string e = element;
  if (r.depth == 1) {
    // Names arrive as written, since the parser is created without namespace handling; a root with
    // a prefix is therefore refused.
    if (e != "SCL") r.fail(ERR_PARSING);
    return;
  }
  if (e == "IED" && std::strcmp(r.parent(), "SCL") == 0) {
    // The glue remembers the name, so one left from an earlier parse would make the first IED here
    // look like a second.
    if (IEC61850GLUE_wasIedNameSet() != 0) return r.fail(ERR_SECOND_IED);
    const char* name = attribute(atts, "name");
    if (empty(name)) return r.fail(ERR_PARAMETER);
    IEC61850GLUE_setIedName(cut(name).c_str());
    r.out->ied = cut(name);
    r.out->config_version = cut(attribute(atts, "configVersion"));
  } else if (e == "AccessPoint" && std::strcmp(r.parent(), "IED") == 0) {
    if (IEC61850GLUE_wasAccessPointNameSet() != 0) return r.fail(ERR_SECOND_ACCESS_POINT);
    const char* name = attribute(atts, "name");
    if (empty(name)) return r.fail(ERR_PARAMETER);
    IEC61850GLUE_setAccessPointName(cut(name).c_str());
  } else if (e == "LDevice") {
    // One logical device: a second one is a parameter the meter cannot
    // take.
    const char* inst = attribute(atts, "inst");
    if (IEC61850GLUE_wasLogicalDeviceNameSet() != 0 || empty(inst)) return r.fail(ERR_PARAMETER);
    IEC61850GLUE_setLogicalDeviceName(cut(inst).c_str());
    r.out->logical_device = cut(inst);
  } else if ((e == "LN0" || e == "LN") && std::strcmp(r.parent(), "LDevice") == 0) {
    start_logical_node(r, atts, e == "LN0");
  } else if (e == "DataSet") {
    // A data set must lie directly in LN0: inside a DOI the path is not empty, and that is refused
    // too.
    if (r.node == nullptr || !r.in_lln0 || !r.path.empty()) return r.fail(ERR_DATA_SET_PLACE);
    if (IEC61850GLUE_incDataSetCountAndValidateCount() != 1) return r.fail(ERR_DATA_SETS);
    r.data_sets.push_back(cut(attribute(atts, "name")));
    r.members = 0;
    r.in_data_set = true;
  } else if (e == "FCDA" && r.in_data_set) {
    start_data_set_member(r, atts);
  } else if (e == "ReportControl") {
    start_report(r, atts);
  } else if (r.node != nullptr && (e == "DOI" || e == "SDI" || e == "DAI")) {
    const char* name = attribute(atts, "name");
    // A DOI must start a path, while an SDI or DAI must lie within one; nothing may be nested in a
    // DAI. For a DAI right under the node both sides differ, and the file is refused.
    if (empty(name) || (e == "DOI") != r.path.empty() || r.in_dai) return r.fail(ERR_PARAMETER);
    // Objects beyond the limit are left out without an error.
    if (e == "DOI" && r.node->objects.size() < IEC61850SCL_MAX_OBJECTS) r.node->objects.push_back(cut(name));
    if (e == "DAI") {
      r.in_dai = true;
      // The DAI's name is kept apart from the path, so closing a DAI needs no pop. Its value is
      // worked on at the end tag, when the text has arrived.
      r.dai_name = cut(name);
      r.dai_mapping = cut(attribute(atts, "sAddr"));
      r.val.clear();
    } else {
      r.path.push_back(cut(name));
    }
  } else if (e == "Val" && r.in_dai) {
    r.in_val = true;
  }
}

// Uses what was gathered between the tags. A "db" attribute gives a deadband, and an sAddr gives a
// mapping entry; one DAI can give both.
void end_dai(Reader& r) {
  r.in_dai = false;
  if (r.node == nullptr) return;
  const std::string path = joined(r.path, r.dai_name);
  if (r.dai_name == "db") {
    std::string text = r.val;
    // Removes leading white space, which a file laid out over several lines may have before the
    // number.
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    uint32_t value = 0;
    if (asciiToUint32(text.c_str(), &value) != 0) return r.fail(ERR_PARAMETER);
    // Deadbands are stored under their functional constraint, as in "CF$A$phsA$db"; a lookup must
    // use the same form.
    const std::string reference = "CF$" + path;
    auto& deadbands = r.node->deadbands;
    auto found = std::find_if(deadbands.begin(), deadbands.end(),
                              [&](const SclDeadband& d) { return d.reference == reference; });
    if (found != deadbands.end()) {
      // A repeated reference replaces the earlier value, so the last one in the document holds.
      found->value = value;
    } else if (deadbands.size() < IEC61850SCL_MAX_ATTRIBUTES) {
      deadbands.push_back(SclDeadband{reference, value});
    }
  }
  if (!r.dai_mapping.empty() && r.node->attributes.size() < IEC61850SCL_MAX_ATTRIBUTES)
    r.node->attributes.push_back(SclAttribute{path, r.dai_mapping});
}

void XMLCALL on_end(void* data, const XML_Char* element) {
  Reader& r = *static_cast<Reader*>(data);
  const std::string e = element;
  if (r.depth > 0) --r.depth;
  // Elements refused in on_start may not have been put on the stack, so it is tested before the
  // pop.
  if (!r.open.empty()) r.open.pop_back();
  // The path and DAI tests make sure that the end tag belongs to the node itself and not to a
  // like-named element inside it.
  if ((e == "LN0" || e == "LN") && r.node != nullptr && r.path.empty() && !r.in_dai) {
    r.node = nullptr;
    r.in_lln0 = false;
  } else if (e == "DataSet") {
    r.in_data_set = false;
  } else if (e == "DAI" && r.in_dai) {
    end_dai(r);
  } else if ((e == "DOI" || e == "SDI") && !r.path.empty() && !r.in_dai) {
    // The path is empty for a DOI or SDI outside a node, which on_start did not push, so nothing
    // is popped for it.
    r.path.pop_back();
  } else if (e == "Val") {
    r.in_val = false;
  }
}

void XMLCALL on_text(void* data, const XML_Char* text, int length) {
  Reader& r = *static_cast<Reader*>(data);
  if (!r.in_val || length <= 0) return;
  // Expat may deliver one text in several pieces, so they are appended up to the limit. The inner
  // min keeps the unsigned subtraction from wrapping.
  const std::size_t room = IEC61850SCL_TEXT - std::min(IEC61850SCL_TEXT, r.val.size());
  r.val.append(text, std::min<std::size_t>(room, static_cast<std::size_t>(length)));
}

// No document type, no entity, nothing external.
void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  // The document ends here as a parsing error, before declarations inside the document type are
  // used.
  static_cast<Reader*>(data)->fail(ERR_PARSING);
}
void XMLCALL on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                       const XML_Char*, const XML_Char*) {
  static_cast<Reader*>(data)->fail(ERR_PARSING);
}
void XMLCALL on_skipped(void* data, const XML_Char*, int) { static_cast<Reader*>(data)->fail(ERR_PARSING); }
int XMLCALL on_external(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
  // Makes expat itself report an error. No error number is set here; IEC61850SCL_parse derives it
  // from the status.
  return XML_STATUS_ERROR;
}

// After the document: every fixed node present, every report on one of
// LN0's data sets, no data set shared by a buffered and an unbuffered one.
int final_checks(const Reader& r) {
  // An access point name is not asked for, whereas the IED and the logical device must have been
  // named.
  if (IEC61850GLUE_wasIedNameSet() == 0 || IEC61850GLUE_wasLogicalDeviceNameSet() == 0) return ERR_PARAMETER;
  if (IEC61850GLUE_areAllDefaultLogicalNodesPresent() != 1) return ERR_LOGICAL_NODE;
  for (const std::string& set : r.report_sets)
    if (set.empty() || std::find(r.data_sets.begin(), r.data_sets.end(), set) == r.data_sets.end())
      return ERR_REPORT_DATA_SET;
  if (IEC61850GLUE_validateReportControlBlockDataSets() != 1) return ERR_SHARED_DATA_SET;
  return IEC61850SCL_ACCEPTED;
}

}  // namespace

// Fills *out on success and leaves it empty on failure. The names and counts held in the glue are
// neither cleared before the parse nor undone after a failure, so they must be in their initial
// state when this is called.
int IEC61850SCL_parse(const char* data, std::size_t size, SclConfiguration* out) {
  *out = SclConfiguration{};
  out->nodes.reserve(16);  // a node's pointer stays put: at most 15 names are accepted
  // The size limit comes before the cast to int below and must itself fit an int.
  if (data == nullptr || size == 0 || size > IEC61850SCL_MAX_BYTES) return ERR_PARSING;
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return ERR_PARSING;
  Reader r;
  r.parser = parser;
  r.out = out;
  XML_SetUserData(parser, &r);
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  XML_SetStartDoctypeDeclHandler(parser, on_doctype);
  XML_SetEntityDeclHandler(parser, on_entity);
  XML_SetSkippedEntityHandler(parser, on_skipped);
  XML_SetExternalEntityRefHandler(parser, on_external);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  // The document is passed in one piece and marked as final, so an element left open is an error.
  const XML_Status status = XML_Parse(parser, data, static_cast<int>(size), XML_TRUE);
  XML_ParserFree(parser);
  // An error set by a handler goes before the status, because stopping the parser also gives a bad
  // status and would hide the precise number.
  if (r.error == IEC61850SCL_ACCEPTED && status != XML_STATUS_OK) r.error = ERR_PARSING;
  // Runs only after an error-free parse, since an incomplete document would fail these checks for
  // the wrong reason.
  if (r.error == IEC61850SCL_ACCEPTED) r.error = final_checks(r);
  if (r.error != IEC61850SCL_ACCEPTED) *out = SclConfiguration{};
  return r.error;
}
