// The stand-in IEC 61850 stack over CID files copied into "/IEC61850": a
// valid file runs it, each check's failure logs its text and stops it, a
// hostile file is refused, a new upload parses again; running, it answers
// the lookups from the file, takes controls and reads mapped attributes.
#include "netmods/iec61850stack.h"

#include <gtest/gtest.h>

#include <string>

#include "netmods/iec61850glue.h"
#include "netmods/iec61850scl.h"
#include "support/iec61850_kit.h"

namespace {

using iec61850kit::cid;
using iec61850kit::Stack;

TEST(Iec61850Stack, AValidFileRunsTheStack) {
  Stack s;
  s.stack_pass();
  EXPECT_EQ(Stack::state(), 1);  // nothing to parse yet
  s.copy_in("model.cid", cid());
  s.stack_pass();
  EXPECT_EQ(Stack::state(), 3);
  EXPECT_EQ(IEC61850GLUE_getPublishedIec61850State(), 3u);
  EXPECT_EQ(IEC61850GLUE_getIec61850DeadbandState(), 1u);
  EXPECT_EQ(s.log_file(), "");  // nothing logged: the empty file the stack made at start
  FrameworkLock lock;
  EXPECT_EQ(IEC61850GLUE_iec61850DeadbandLookUp("CF$TotW$db", "M03_MMXU1"), 50u);
  EXPECT_EQ(IEC61850GLUE_iec61850DeadbandLookUp("CF$PPV$phsAB$db", "M03_MMXU1"), 20u);
  EXPECT_EQ(IEC61850GLUE_iec61850DeadbandLookUp("CF$TotVA$db", "M03_MMXU1"), 0xFFFFFFFFu);
  EXPECT_EQ(IEC61850GLUE_iec61850DeadbandLookUp("CF$TotW$db", "MSTA1"), 0xFFFFFFFFu);
  EXPECT_STREQ(IEC61850GLUE_getLogicalDeviceName(), "Meter");
  EXPECT_STREQ(IEC61850GLUE_getOnboardGGIOLogicalNodeName(), "ONB1_GGIO1");
  EXPECT_STREQ(IEC61850GLUE_getExpansionGGIOLogicalNodeName(), "EXP2_GGIO2");
  char stamp[20];
  IEC61850GLUE_getTimeStampOfCidFile(stamp);
  EXPECT_EQ(std::string(stamp).size(), 19u);
}

// A file that is no CID leaves state 1; one the checks refuse logs its
// error text and a time-stamped line and stops the stack (published 4).
TEST(Iec61850Stack, EachCheckLogsItsText) {
  const std::string lln0_set = "<DataSet name=\"S\"><FCDA doName=\"TotW\" daName=\"mag\"/></DataSet>";
  std::string members;
  for (int k = 0; k < 51; ++k) members += "<FCDA doName=\"TotW\" daName=\"mag\"/>";
  std::string sets, brcbs, urcbs;
  for (int k = 0; k < 5; ++k) sets += "<DataSet name=\"D" + std::to_string(k) + "\"/>";
  for (int k = 0; k < 4; ++k) brcbs += "<ReportControl datSet=\"Measures\" buffered=\"true\"/>";
  for (int k = 0; k < 20; ++k) urcbs += "<ReportControl datSet=\"Energies\"/>";
  struct Case {
    uint32_t error;
    std::string text;
  };
  const Case cases[] = {
      {0, "<SCL><IED name=\"x\">"},
      {0, cid("", "", "<!DOCTYPE SCL [<!ENTITY a \"b\">]>")},
      {2, cid("", "<LDevice inst=\"Second\"/>")},
      {2, cid("", "", "", "<DOI name=\"X\"><DAI name=\"db\"><Val>-x</Val></DAI></DOI>")},
      {3, std::string(cid()).insert(cid().find(" </IED>") + 8, " <IED name=\"Two\"/>\n")},
      {4, std::string(cid()).insert(cid().find("  <AccessPoint"), "  <AccessPoint name=\"S2\"/>\n")},
      {5, cid("", "<LN lnClass=\"MMXU\" inst=\"1\"/>")},
      {5, std::string(cid()).erase(cid().find("   <LN lnClass=\"RDRE\" inst=\"2\"/>"), 33)},
      {6, cid("<DataSet name=\"S\"><FCDA daName=\"mag\"/></DataSet>")},
      {7, cid("<DataSet name=\"S\"><FCDA doName=\"TotW\"/></DataSet>")},
      {8, cid("<DataSet name=\"S\"><FCDA lnClass=\"MHAI\" doName=\"HA.phsA\" daName=\"cVal\"/></DataSet>")},
      {9, cid("", "", "", lln0_set)},
      {10, cid(sets)},
      {11, cid("<DataSet name=\"Many\">" + members + "</DataSet>")},
      {12, cid("", "", "", "<ReportControl datSet=\"S\"/>")},
      {13, cid(brcbs)},
      {14, cid(urcbs)},
      {15, cid("<ReportControl datSet=\"Missing\"/>")},
      {16, cid("<ReportControl datSet=\"Measures\"/>")},
  };
  for (const Case& c : cases) {
    Stack s;
    s.copy_in("bad.cid", c.text);
    s.stack_pass();
    EXPECT_EQ(Stack::state(), 0) << c.error;
    EXPECT_EQ(IEC61850GLUE_getPublishedIec61850State(), 4u) << c.error;
    const std::string expected = std::string(IEC61850GLUE_LOG_HEADER) + IEC61850GLUE_parsingErrorText(c.error) +
                                 "2023-11-14 22:13:20 - bad.cid - CID file parsing failed\r\n";
    EXPECT_EQ(s.log_file(), expected) << c.error;
    FrameworkLock lock;
    EXPECT_EQ(IEC61850GLUE_iec61850DeadbandLookUp("CF$TotW$db", "M03_MMXU1"), 0xFFFFFFFFu);
  }
  Stack s;
  s.copy_in("model.icd", cid());
  s.stack_pass();
  EXPECT_EQ(Stack::state(), 1);
  EXPECT_EQ(s.log_file(), "");
}

// Hostile files: entities and external references are neither expanded
// nor fetched, nesting and size are bounded, long names are cut.
TEST(Iec61850Stack, HostileFilesAreRefused) {
  std::string deep = "<SCL>";
  for (int k = 0; k < 40; ++k) deep += "<P>";
  const std::string refused[] = {
      cid("", "", "<!DOCTYPE SCL SYSTEM \"file:///etc/passwd\">"),
      cid("<DOI name=\"&ext;\"/>"),
      cid("", "", "<?xml version=\"1.0\"?><!DOCTYPE SCL [<!ENTITY % p SYSTEM \"http://localhost/x\"> %p;]>"),
      cid("", "", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"),
      deep,
      cid() + std::string(IEC61850SCL_MAX_BYTES, ' '),
      std::string("\xff\xfe<SCL/>"),
  };
  for (const std::string& text : refused) {
    Stack s;
    s.copy_in("evil.cid", text);
    s.stack_pass();
    EXPECT_EQ(Stack::state(), 0) << text.substr(0, 80);
    EXPECT_NE(s.log_file().find("Error parsing CID file"), std::string::npos) << text.substr(0, 80);
  }
  // A name of 100 characters is kept as its first 64.
  Stack s;
  std::string long_device = cid();
  long_device.replace(long_device.find("inst=\"Meter\""), 12, "inst=\"" + std::string(100, 'D') + "\"");
  s.copy_in("long.cid", long_device);
  s.stack_pass();
  ASSERT_EQ(Stack::state(), 3);
  EXPECT_EQ(std::string(IEC61850GLUE_getLogicalDeviceName()), std::string(64, 'D'));
}

TEST(Iec61850Stack, UploadsWhileRunningParseAgain) {
  Stack s;
  s.copy_in("model.cid", cid());
  s.stack_pass();
  ASSERT_EQ(Stack::state(), 3);
  // A changed file: uploaded again, parsed again.
  std::string changed = cid();
  changed.replace(changed.find("<Val>50</Val>"), 13, "<Val>70</Val>");
  s.remove("model.cid");
  s.copy_in("model.cid", changed + " ");
  s.stack_pass();
  EXPECT_EQ(Stack::state(), 3);
  {
    FrameworkLock lock;
    EXPECT_EQ(IEC61850GLUE_iec61850DeadbandLookUp("CF$TotW$db", "M03_MMXU1"), 70u);
  }
  // Deleted: not running, then a bad upload, then a good one.
  s.remove("model.cid");
  s.stack_pass();
  EXPECT_EQ(Stack::state(), 0);
  s.copy_in("other.cid", "<SCL/>");
  s.stack_pass();
  EXPECT_EQ(Stack::state(), 0);
  s.remove("other.cid");
  s.copy_in("good.cid", cid());
  s.stack_pass();  // the deletion (0), then the upload (1) and the parse
  EXPECT_EQ(Stack::state(), 3);
  // The log is neither an upload nor a deletion.
  IEC61850GLUE_addEntryToLogFile("note\r\n");
  s.stack_pass();
  EXPECT_EQ(Stack::state(), 3);
}

TEST(Iec61850Stack, ReadsThroughMappingTexts) {
  Stack s;
  s.meter.create(0xC5, 0xC800);
  s.meter.link(0xC800, {0x580F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  s.meter.online(0xC800);
  s.copy_in("model.cid", cid());
  s.second();
  ASSERT_EQ(Stack::state(), 3);
  s.meter.pass();
  Iec61850Value v;
  ASSERT_EQ(IEC61850STACK_readAttribute("M03_MMXU1", "TotW$instMag$f", &v), 1);
  EXPECT_EQ(v.kind, Iec61850ValueKind::Float);
  EXPECT_EQ(v.category, 2);
  EXPECT_EQ(IEC61850STACK_readAttribute("M03_MMXU1", "TotW$q", &v), 1);
  EXPECT_EQ(v.kind, Iec61850ValueKind::Quality);
  EXPECT_EQ(v.unsigned_value, 0u);
  EXPECT_EQ(IEC61850STACK_readAttribute("M03_MMXU1", "Mod$stVal", &v), 1);
  EXPECT_EQ(v.unsigned_value, 1u);  // online
  EXPECT_EQ(IEC61850STACK_readAttribute("M03_MMXU1", "TotW$t", &v), 1);
  EXPECT_EQ(v.kind, Iec61850ValueKind::Time);
  EXPECT_EQ(IEC61850STACK_readAttribute("M03_MMXU1", "TotW$mag$q", &v), 0);  // not mapped
  EXPECT_EQ(IEC61850STACK_readAttribute("MMTR1", "TotW$instMag$f", &v), 0);
  EXPECT_EQ(IEC61850STACK_readAttribute("LLN0", "Mod$stVal", &v), 1);
  EXPECT_EQ(v.category, 7);
  // The mapping texts' dispatch with tokens beyond the text's last dot.
  EXPECT_EQ(IEC61850STACK_readMapping("HA", &v), 1);
  EXPECT_EQ(v.real, IEC61850GLUE_NOT_AVAILABLE_FLOAT);
  EXPECT_EQ(IEC61850STACK_readMapping("LLN0_CONFIGREV", &v), 1);
  EXPECT_STREQ(v.text, "7");
  EXPECT_EQ(IEC61850STACK_readMapping("N.B5A1", &v), 0);
  EXPECT_EQ(IEC61850STACK_readMapping("", &v), 0);
}

}  // namespace
