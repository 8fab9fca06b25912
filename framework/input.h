// The on-board input service: the Digital Input slots that port assignment
// binds (framework/ioclass.h), and the sampling and debouncing of the meter's
// three on-board inputs. The input hardware is never detected on the host
// (`input_onBoardIoPresent` stays 0), so sampling never starts; the input
// states change only through the Digital Input modules themselves.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/regcat.h"
#include "host/timestamp.h"

// The debounce state of an input: 0 stable low, 1 stable high, 2 going
// high, 3 going low, 6 initial (takes the raw level at once).
inline constexpr uint8_t DII_STATE_INITIAL = 6;

// One Digital Input slot: slots 0 to 7 the expander inputs (ports 11 to
// 18), slots 8 to 10 the on-board inputs (ports 28 to 30). `module` 0: free.
struct IO_DII_Slot {
  uint8_t state = 0;
  uint16_t module = 0;
  uint16_t state_handle = 0;  // the State register
  AnyData* output = nullptr;  // State
  TimeStamp* stamp = nullptr;
  AnyData* pulse = nullptr;  // Trigger
  const AnyData* input_mode = nullptr;
  const AnyData* event_mode = nullptr;
  const AnyData* polarity = nullptr;
  const AnyData* debounce = nullptr;
};
inline constexpr std::size_t IO_DII_SLOTS = 11;
extern std::array<IO_DII_Slot, IO_DII_SLOTS> IO_DII_comm;

// On-board inputs owned by a module.
extern int Num_OnBoard_DII_connected;
// The on-board input hardware: 2 or 6, 0 = none (always so on the host).
extern int input_onBoardIoPresent;

inline constexpr std::size_t DII_ONBOARD_INPUTS = 3;
struct DII_StateRec {
  uint8_t state = DII_STATE_INITIAL;
  uint32_t counter = 0;
  uint32_t limit = 0;      // samples at the new level before it counts
  uint64_t edge_time = 0;  // time base of the last edge
};
extern std::array<DII_StateRec, DII_ONBOARD_INPUTS> DII_StateRec_Buffer;

// Two halves of samples {input bits; time base}: one is filled by the
// sampling tick while the half-cycle step reads the other.
inline constexpr std::size_t DII_SAMPLES_PER_HALF = 60;
struct DII_SampleRec {
  uint8_t bits;
  uint64_t time;
};
struct DII_SamplingBuffer {
  std::array<std::array<DII_SampleRec, DII_SAMPLES_PER_HALF>, 2> half{};
  int filling = 0;        // the half being filled
  std::size_t count = 0;  // samples in it
};
extern DII_SamplingBuffer DII_Sampling_Buffer;
extern bool DII_sampling_on;

// Binds slot `slot` to the Digital Input instance that owns the port
// register `port_register` (its State, Trigger, Input Mode, EvLog Mode,
// Polarity and Debounce registers, in the order of its output and setup
// lists); state initial.
void DII_bind_slot(std::size_t slot, const RegisterRow& port_register);
void DII_clear_slot(std::size_t slot);

// Sampling on when an on-board input is connected and the hardware is
// present (the buffer emptied first); off.
void DII_Start_Sampling();
void DII_Stop_Sampling();
// The debounce limits from the bound inputs' Debounce settings (whole
// milliseconds, one sample each).
void DII_Setup();
// On-board input port 28 to 30, or 100 for all three: initial state.
inline constexpr int DII_ALL_INPUTS = 100;
void DII_set_default_state(int port);
// Each sampling tick: the input bits and the time base, at most 60 per half.
void DII_Sample();
// Each half cycle: the filled half debounced into the bound modules.
void DII_qcalc();
// Each on-board input owned by a module: initial state, its output the
// polarity setting, its time stamp now.
void DII_OnBoard_Init();
// Reads the I/O board type (2 or 6 kept, anything else 0).
void INPUT_onBoardIoCheckHw();
int INPUT_onBoardIoPresent();
