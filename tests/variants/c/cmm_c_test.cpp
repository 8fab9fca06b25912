// The Comm module's protocol lists in build variant C: no Modbus master.
#include <gtest/gtest.h>

#include "framework/enreg.h"
#include "support/enum_texts.h"

namespace {

TEST(CommVariantC, SerialPortsOfferNoModbusMaster) {
  EN_Factory_Init(1);
  const std::vector<std::string> full = {
      "VYN",         "Modbus RTU",        "DNP V3.00", "Zelmorin", "GPS:Truetime/Datum",
      "GPS:Arbiter", "GPS:Arbiter-Vorne", "Factory",   "Quarvine"};
  EXPECT_EQ(fixture::enumeration(0x7A4F), full) << "COM1";
  EXPECT_EQ(fixture::enumeration(0x7DB4), full) << "COM4";
}

}  // namespace
