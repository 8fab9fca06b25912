// CID files of the IEC 61850 tests (unit and end-to-end).
#pragma once
#include <string>

namespace cidfiles {

// A valid configuration: one IED, access point and logical device, every
// fixed logical node (and the GGIO control nodes), two data sets, one
// buffered and one unbuffered report, deadbands of the MMXU totals and
// phase-to-phase voltages, and a few mapped attributes. `extra_lln0`,
// `extra_ld` and `in_mmtr` are put into LLN0, the logical device and the
// MMTR node.
inline std::string cid(const std::string& extra_lln0 = "", const std::string& extra_ld = "",
                       const std::string& head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
                       const std::string& in_mmtr = "") {
  // The extra strings are pasted in unescaped, so each must be well-formed XML for its place.
  // `head` comes before the SCL root, and an empty one leaves out the XML declaration.
  // `extra_lln0` follows the Mod element inside LN0, `in_mmtr` is the whole content of the MMTR
  // node, and `extra_ld` comes after the last logical node. Each datSet must keep naming a DataSet
  // above it. The uneven spellings are input variety worth keeping: B5A1 beside b5a2, C800 beside
  // c800, a deadband written " 20", zero deadbands beside nonzero ones, and q given both as an SDI
  // and as a DAI.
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
         "   <LN lnClass=\"MMTR\" inst=\"1\">" +
         in_mmtr +
         "</LN>\n"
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

}  // namespace cidfiles
