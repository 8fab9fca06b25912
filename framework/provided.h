// Services a layer asks of a part above it.
//
// A layer never names what lies above it (docs/design.md section 21). Where
// it needs an answer only a higher part has (the framework's logs need the
// log memory of the storage layer, the harmonics service steps the Power
// Harmonics modules), the asking layer declares a slot: the table of
// functions it calls and the table it uses while nothing provides one. The
// part that answers fills the table in its own file and enters it with
// PROVIDE at namespace scope:
//
//   // measure/harmonics.h
//   struct HarmPowerModules { ... };
//   extern Provided<HarmPowerModules> HARM_PowerModules;
//
//   // modules/pwhmap.cpp
//   constinit const HarmPowerModules PWH_HarmonicsClient{...};
//   PROVIDE(HARM_PowerModules, PWH_HarmonicsClient);
//
// A slot takes one provider (a second one stops the program before it
// starts); a list (ProvidedList) takes up to its capacity, in link order.
// The entries run with the module registrations (framework/modhelp.h),
// before any other initialisation of the program, so that every slot is
// filled before anything can ask it, and read-only afterwards.
#pragma once
#include <array>
#include <cstddef>
#include <span>

// The priority of the entries: that of the module registrations.
#define PROVIDED_PRIORITY 1000

namespace provided_detail {
[[noreturn]] void too_many(const char* what);
}  // namespace provided_detail

// A service with at most one provider, and the answers it gives without one.
template <class Service>
class Provided {
 public:
  constexpr Provided(const char* what, const Service& fallback) : what_(what), service_(&fallback) {}
  Provided(const Provided&) = delete;
  Provided& operator=(const Provided&) = delete;

  const Service& get() const { return *service_; }
  const Service* operator->() const { return service_; }
  // True once a provider entered its table.
  bool provided() const { return provided_; }

  void provide(const Service& service) {
    if (provided_) provided_detail::too_many(what_);
    service_ = &service;
    provided_ = true;
  }

 private:
  const char* what_;
  const Service* service_;
  bool provided_ = false;
};

// A service any number of parts provide (up to `N`), each asked in turn.
template <class Service, std::size_t N>
class ProvidedList {
 public:
  constexpr explicit ProvidedList(const char* what) : what_(what) {}
  ProvidedList(const ProvidedList&) = delete;
  ProvidedList& operator=(const ProvidedList&) = delete;

  std::span<const Service* const> all() const { return {items_.data(), count_}; }

  void provide(const Service& service) {
    if (count_ == N) provided_detail::too_many(what_);
    items_[count_++] = &service;
  }

 private:
  const char* what_;
  std::array<const Service*, N> items_{};
  std::size_t count_ = 0;
};

namespace provided_detail {
struct Provision {
  template <class Slot, class Service>
  Provision(Slot& slot, const Service& service) {
    slot.provide(service);
  }
};
}  // namespace provided_detail

#define PROVIDED_CONCAT_(a, b) a##b
#define PROVIDED_CONCAT(a, b) PROVIDED_CONCAT_(a, b)

// Enters `service` (a constant table of namespace scope) into `slot`: at
// namespace scope in the providing part's file.
// clang-format off
#define PROVIDE(slot, service)                                                     \
  [[maybe_unused]] __attribute__((init_priority(PROVIDED_PRIORITY))) const         \
      provided_detail::Provision PROVIDED_CONCAT(provided_entry_, __COUNTER__){slot, service}
// clang-format on
