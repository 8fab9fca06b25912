// An end-to-end test with the variant-A program on a free port and our own
// VYN client connected to it; the program is quit at the end.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "meter_process.h"
#include "vyn_client.h"

class ClientSession : public ::testing::Test {
 protected:
  // Starts the program with `args` (and its port) and connects.
  void start(std::vector<std::string> args) {
    port_ = e2e_start_on_a_free_port(meter_, METER_BIN_A, args);
    ASSERT_NE(port_, 0) << meter_->output();
    ASSERT_TRUE(client_.connect(port_));
  }
  void TearDown() override {
    if (!meter_) return;
    client_.close();
    meter_->send("q\r");
    EXPECT_EQ(meter_->wait_exit(std::chrono::seconds(30)), 0) << meter_->output();
  }
  // The value of one call (an exception is a value too).
  vyn::Value one(const vyn::Call& c) {
    auto values = client_.call({c});
    EXPECT_TRUE(values && !values->empty());
    return values && !values->empty() ? (*values)[0] : vyn::Value{};
  }
  // Reads the register until its value is `expected` (the program steps
  // its modules once per wall-clock second).
  bool wait_for_value(uint16_t handle, uint64_t expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      const vyn::Value v = one(vyn::Call{handle, 21, {}});
      if ((v.kind == vyn::Value::Boolean || v.kind == vyn::Value::Unsigned) && v.u == expected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  int port_ = 0;
  std::unique_ptr<MeterProcess> meter_;
  vyn::Client client_;
};
