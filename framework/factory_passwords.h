// The factory-default passwords of the meter's users. Their values are a
// build setting (METER_FACTORY_PASSWORDS, see the top-level CMakeLists.txt):
// the meter user (user 0), the factory user (user 255), then the security
// users 1 to 16, each a number below 100000000. Nothing else in the sources
// names a password value.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#ifndef METER_FACTORY_PASSWORDS
#error "METER_FACTORY_PASSWORDS (the factory-default passwords) must be set by the build"
#endif

namespace factory_passwords {

inline constexpr uint32_t kList[] = {METER_FACTORY_PASSWORDS};
inline constexpr std::size_t kCount = sizeof kList / sizeof kList[0];
static_assert(kCount == 18, "METER_FACTORY_PASSWORDS lists user 0, the factory user and users 1 to 16");

constexpr bool all_in_range() {
  for (uint32_t n : kList)
    if (n >= 100000000u) return false;
  return true;
}
static_assert(all_in_range(), "a factory-default password is a number below 100000000");

}  // namespace factory_passwords

// The factory-default password of a user: 0 the meter user, 255 the factory
// user, 1 to 16 the security users; 0 for any other user.
constexpr uint32_t REVLK_factory_default_password(uint16_t user) {
  if (user == 0) return factory_passwords::kList[0];
  if (user == 255) return factory_passwords::kList[1];
  if (user >= 1 && user <= 16) return factory_passwords::kList[1 + user];
  return 0;
}
