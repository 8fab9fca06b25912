// Golden rasters: a drawn panel compared with a frozen PBM picture under
// tests/display/golden/ (P4, 248 x 65, the raster as its body). With
// METER_UPDATE_GOLDEN=1 in the environment the pictures are written anew.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "support/raster.h"

namespace golden {

inline std::string header() {
  std::ostringstream h;
  h << "P4\n" << DISP_WIDTH << " " << DISP_ROWS << "\n";
  return h.str();
}

inline void expect_matches(const rastertest::Raster& r, const std::string& name) {
  const std::string path = std::string(METER_TEST_DATA) + "/display/golden/" + name + ".pbm";
  const std::string body(r.bytes.begin(), r.bytes.end());
  const char* update = std::getenv("METER_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << header() << body;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden picture " << path << " (METER_UPDATE_GOLDEN=1 writes it)";
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(stored.size(), header().size() + body.size()) << path;
  EXPECT_EQ(stored.substr(0, header().size()), header()) << path;
  int differing = 0;
  for (std::size_t i = 0; i < body.size(); ++i) differing += stored[header().size() + i] != body[i] ? 1 : 0;
  EXPECT_EQ(differing, 0) << name << ": bytes differ from " << path;
}

}  // namespace golden
