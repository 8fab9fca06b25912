// The IEC 61850 tests' meter: the module kit's meter on a drive of its own
// (the user-file interface set up, so "/IEC61850" exists), the glue back at
// its start (state 1, an empty log ring, no configuration), retries without
// a pause, and the stand-in stack started as its thread starts it; CID
// files are dropped into the folder as a user copies them, and one stack
// pass at a time follows the module passes.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "framework/fwlock.h"
#include "netmods/iec61850glue.h"
#include "netmods/iec61850stack.h"
#include "support/module_kit.h"
#include "support/temp_drive.h"

namespace iec61850kit {

// A valid configuration: one IED, access point and logical device, every
// fixed logical node (and the GGIO control nodes), two data sets, one
// buffered and one unbuffered report, deadbands of the MMXU totals and
// phase-to-phase voltages, and a few mapped attributes. `extra_lln0`,
// `extra_ld` and `in_mmtr` are put into LLN0, the logical device and the
// MMTR node.
inline std::string cid(const std::string& extra_lln0 = "", const std::string& extra_ld = "",
                       const std::string& head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
                       const std::string& in_mmtr = "") {
  return head +
         "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\">\n"
         " <Header id=\"meter\"/>\n"
         " <IED name=\"TulmMeter\" configVersion=\"7\">\n"
         "  <AccessPoint name=\"S1\"><Server><LDevice inst=\"Meter\">\n"
         "   <LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"LLN0\">\n"
         "    <DataSet name=\"Measures\"><FCDA ldInst=\"Meter\" prefix=\"M03_\" lnClass=\"MMXU\" lnInst=\"1\" "
         "doName=\"TotW\" daName=\"mag\" fc=\"MX\"/></DataSet>\n"
         "    <DataSet name=\"Energies\"><FCDA ldInst=\"Meter\" lnClass=\"MMTR\" lnInst=\"1\" doName=\"TotWh\" "
         "daName=\"actVal\" fc=\"ST\"/></DataSet>\n"
         "    <ReportControl name=\"brcb1\" datSet=\"Measures\" buffered=\"true\"/>\n"
         "    <ReportControl name=\"urcb1\" datSet=\"Energies\" buffered=\"false\"/>\n"
         "    <DOI name=\"Mod\"><DAI name=\"stVal\" sAddr=\"LLN0_MOD_S\"/></DOI>\n" +
         extra_lln0 +
         "   </LN0>\n"
         "   <LN lnClass=\"LPHD\" inst=\"1\" lnType=\"LPHD\"/>\n"
         "   <LN prefix=\"M03_\" lnClass=\"MMXU\" inst=\"1\" lnType=\"MMXU\">\n"
         "    <DOI name=\"TotW\"><SDI name=\"instMag\"><DAI name=\"f\" sAddr=\"F.B5A1\"/></SDI>"
         "<SDI name=\"mag\"><DAI name=\"f\" sAddr=\"F.b5a2\"/></SDI><SDI name=\"q\"/>"
         "<DAI name=\"q\" sAddr=\"Q.B5A1\"/><DAI name=\"t\" sAddr=\"T.B5A1\"/>"
         "<DAI name=\"db\"><Val>50</Val></DAI></DOI>\n"
         "    <DOI name=\"TotVAr\"><DAI name=\"db\"><Val>0</Val></DAI></DOI>\n"
         "    <DOI name=\"PPV\"><SDI name=\"phsAB\"><DAI name=\"db\"><Val> 20</Val></DAI></SDI></DOI>\n"
         "    <DOI name=\"Mod\"><DAI name=\"stVal\" sAddr=\"LN_MOD_S.C800\"/></DOI>\n"
         "    <DOI name=\"Health\"><DAI name=\"stVal\" sAddr=\"LN_HEALTH_S.c800\"/></DOI>\n"
         "   </LN>\n"
         "   <LN lnClass=\"MMTR\" inst=\"1\">" + in_mmtr + "</LN>\n"
         "   <LN lnClass=\"MSTA\" inst=\"1\"><DOI name=\"AvW\"><DAI name=\"db\"><Val>10</Val></DAI></DOI></LN>\n"
         "   <LN lnClass=\"MSQI\" inst=\"1\"><DOI name=\"SeqA\"><SDI name=\"c1\"><DAI name=\"db\"><Val>5</Val>"
         "</DAI></SDI></DOI></LN>\n"
         "   <LN prefix=\"CUS1_\" lnClass=\"GGIO\" inst=\"3\"><DOI name=\"AnIn1\"><DAI name=\"db\"><Val>0</Val>"
         "</DAI></DOI></LN>\n"
         "   <LN prefix=\"CUS2_\" lnClass=\"GGIO\" inst=\"4\"/>\n"
         "   <LN lnClass=\"MHAI\" inst=\"1\"><DOI name=\"Hz\"><DAI name=\"db\"><Val>1</Val></DAI></DOI>"
         "<DOI name=\"HA\"><DAI name=\"mag50\" sAddr=\"HA.0.0.50.0\"/><DAI name=\"numCyc\" sAddr=\"HA_NUM_CYC.0\"/>"
         "</DOI></LN>\n"
         "   <LN lnClass=\"RDRE\" inst=\"1\"><DOI name=\"RcdMade\"><DAI name=\"stVal\" sAddr=\"RDRE_RCDMADE.0\"/>"
         "</DOI></LN>\n"
         "   <LN lnClass=\"RDRE\" inst=\"2\"/>\n"
         "   <LN prefix=\"ONB1_\" lnClass=\"GGIO\" inst=\"1\"><DOI name=\"SPCSO1\"/><DOI name=\"SPCSO3\"/></LN>\n"
         "   <LN prefix=\"EXP2_\" lnClass=\"GGIO\" inst=\"2\"><DOI name=\"SPCSO8\"/><DOI name=\"ISCSO2\"/></LN>\n" +
         extra_ld +
         "  </LDevice></Server></AccessPoint>\n"
         " </IED>\n"
         "</SCL>\n";
}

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
