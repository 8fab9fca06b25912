/*
 * Checks the default answers of the DNP entry points and that an installed engine replaces them.
 */
#include "host/dnp_ravo.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

TEST(DnpEngineStubs, Answers) {
  DNP_PointValue v{DNP_POINT_KIND_FLOAT64, {}};
  v.value.f64 = 12.5;
  // Compared as bits because a NaN is not equal even to itself.
  EXPECT_EQ(std::bit_cast<uint32_t>(dnputil_getAnlgDBandValueFloat(&v)), 0x7FC00000u);
  EXPECT_EQ(dnputil_getAnlgDBandValueULong(&v), 0u);
  EXPECT_EQ(DNP_dbasAddExportPnt(0, 0, 10, 0, 1, 1, 1), 1);
  EXPECT_EQ(DNP_dbasAddOrModifyExportPnt(2, 3, 10, 3, 2, 0, 0), 1);
  EXPECT_EQ(DNP_dbasCheckForMmiCommLoss(), 0);
}

// Every entry point goes through the engine installed; none gives the
// desktop answers back.
TEST(DnpEngineStubs, AnInstalledEngineAnswers) {
  // Starting from a copy keeps the entries that are not overridden filled in.
  DnpEngine engine = DNP_desktopEngine;
  engine.dbandValueULong = [](const DNP_PointValue* v) { return v->value.u32 + 1; };
  engine.addExportPnt = [](int, int, uint32_t, int, int, int, int) { return 0; };
  DNP_use_engine(&engine);
  DNP_PointValue v{DNP_POINT_KIND_UINT32, {}};
  v.value.u32 = 41;
  EXPECT_EQ(dnputil_getAnlgDBandValueULong(&v), 42u);
  EXPECT_EQ(DNP_dbasAddExportPnt(0, 0, 10, 0, 1, 1, 1), 0);
  // Null brings the desktop engine back, before the local table goes out of scope and later tests
  // run.
  DNP_use_engine(nullptr);
  EXPECT_EQ(&DNP_engine(), &DNP_desktopEngine);
  EXPECT_EQ(dnputil_getAnlgDBandValueULong(&v), 0u);
}

}  // namespace
