// The Bin module's rule language on arbitrary texts: an input is a rule text
// (up to its first NUL). It is parsed on its own, evaluated against the
// values the input's last bytes give, and written to the rule register of a
// Bin module of the started meter, which must take exactly the texts that
// parse and fit the register and keep its parsed rule in step with the
// stored text.
#pragma once
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "framework/fwlock.h"
#include "framework/man.h"
#include "fuzz/fuzz_support.h"
#include "modules/bin.h"

namespace fuzz {

inline constexpr uint16_t kFuzzBin = 0x200E;                     // Bin 15, made by the first input
inline constexpr uint16_t kFuzzBinRule = 0x5371 + 15 * 24 + 14;  // its Rule 25
inline constexpr uint16_t kFuzzRequester = 0x0C04;               // the Ethernet port

inline bool valid_operator(int32_t op) { return op == 0 || (op >= BIN_TOKEN_EQ && op <= BIN_TOKEN_GE); }
inline bool valid_input(int32_t input) { return input >= 0 && input <= BIN_TOKEN_B; }

inline void bin_rules_input(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  BinRule record{};
  record.clause1_input = 7;
  const int valid = BIN_ParseRule(text.c_str(), &record);
  check(valid == 0 || valid == 1, "the parser answered neither 0 nor 1");
  if (valid == 0) {
    check(record == BinRule{}, "a syntax error left a record that is not all zeros");
  } else {
    check(valid_input(record.clause1_input) && valid_input(record.clause2_input), "a parsed rule names no input code");
    check(valid_operator(record.clause1_leading_op) && valid_operator(record.clause1_trailing_op) &&
              valid_operator(record.clause2_leading_op) && valid_operator(record.clause2_trailing_op),
          "a parsed rule holds an operator code that is none");
    check(record.clause1_input != 0 || record == BinRule{}, "an empty first clause with something after it");
    check(record.clause1_input == 0 || record.clause1_leading_op != 0 || record.clause1_trailing_op != 0,
          "a clause without a comparison");
    check(record.clause2_input == 0 || record.clause2_leading_op != 0 || record.clause2_trailing_op != 0,
          "a second clause without a comparison");
    uint32_t a_bits = 0, b_bits = 0;
    if (size >= 8) {
      std::memcpy(&a_bits, data + size - 8, 4);
      std::memcpy(&b_bits, data + size - 4, 4);
    }
    const bool holds = BIN_RuleHolds(record, std::bit_cast<float>(a_bits), std::bit_cast<float>(b_bits));
    check(record.clause1_input != 0 || !holds, "an empty rule held");
  }

  FrameworkLock lock;
  static const bool made = [] {
    AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
    AnyData a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_UINT16_POINT(&a, kFuzzBin);
    a.type = ADT_HANDLE_PTR;
    return Map2(BIN_MANAGER_HANDLE, MAN_CREATE_MODULE, &a, kFuzzRequester) == 1;
  }();
  check(made, "no Bin module could be made");
  check(BIN_EvaluateRule(14, record) == 0 || valid == 1, "a record of zeros held");
  // The text in an aligned buffer that also holds a refusal's record.
  std::vector<uint64_t> argument((std::max<std::size_t>(text.size() + 1, ANYDATA_MIN_RESULT_BUFFER) + 7) / 8, 0);
  std::memcpy(argument.data(), text.c_str(), text.size() + 1);
  AnyData write = AnyData_MakeBuffer(argument.data());
  write.type = ADT_UINT8_ARRAY;
  const int taken = Map2(kFuzzBinRule, VYN_WRITE_VALUE, &write, kFuzzRequester);
  check(taken == (valid == 1 && text.size() <= BIN_RULE_MAX_LENGTH ? 1 : 0),
        "the rule register took a text that is no rule, or refused a rule that fits");
  BinRule stored{};
  BIN_ParseRule(BIN_Setup_Registers[24][14].data(), &stored);
  check(BIN_Rule_Data[14][24] == stored, "the parsed rule differs from the stored text's");
}

}  // namespace fuzz
