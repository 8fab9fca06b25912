// The on-board input service (see input.h).
#include "framework/input.h"

#include "framework/dtreg.h"
#include "framework/evr.h"
#include "framework/saturate.h"
#include "host/amx_ravo.h"
#include "host/ravo_interfaces.h"
#include "host/time_ravo.h"

// Turns raw samples of the on-board inputs into debounced register values. DII_bind_slot connects
// a slot to the cells of its port module, and DII_Setup loads the debounce limits. DII_Sample then
// fills one half of a double buffer while DII_qcalc swaps the halves and runs the other through a
// small state machine for each input. A level that lasts long enough updates the output, time
// stamp, pulse and event. DII_Start_Sampling needs the board check and the count of connected
// inputs to be done first.
std::array<IO_DII_Slot, IO_DII_SLOTS> IO_DII_comm{};
int Num_OnBoard_DII_connected = 0;
int input_onBoardIoPresent = 0;
std::array<DII_StateRec, DII_ONBOARD_INPUTS> DII_StateRec_Buffer{};
DII_SamplingBuffer DII_Sampling_Buffer{};
bool DII_sampling_on = false;

namespace {

constexpr std::size_t FIRST_ONBOARD_SLOT = 8;
// One millisecond is about 4125 of these ticks.
constexpr uint64_t TIME_BASE_TICKS_PER_SECOND = 4124672;

// The hardware registers as the host answers them: no I/O board, every
// input open (the raw level is active low).
constexpr uint8_t IO_BOARD_TYPE_REGISTER = 0;
constexpr uint8_t ONBOARD_INPUT_REGISTER = 0xFF;

// On-board input k uses slot 8 + k, while its debounce record is at index k; the two numberings
// must not be mixed.
IO_DII_Slot& onboard_slot(std::size_t input) { return IO_DII_comm[FIRST_ONBOARD_SLOT + input]; }

// A slot without a polarity cell counts as false, so level 1 then gives an output of 0.
bool polarity_truth(const IO_DII_Slot& slot) {
  return slot.polarity != nullptr && AnyData_CastTo_Boolean(slot.polarity) != 0;
}

// Entering a stable level: 1 sets the output to the polarity's truth, 0 to
// its opposite.
void enter_level(IO_DII_Slot& slot, uint8_t level) {
  const bool truth = polarity_truth(slot);
  if (slot.output != nullptr) AnyData_Set_Boolean(slot.output, level == 1 ? truth : !truth);
}

// A debounced edge: the time stamp, the pulse and the event.
void debounced_edge(IO_DII_Slot& slot, const TimeStamp& when) {
  if (slot.stamp != nullptr) *slot.stamp = when;
  // Reads the output just set by enter_level, so that call has to come first. An input mode of 1
  // pulses on both edges; otherwise only a change to on does.
  const bool on = slot.output != nullptr && AnyData_CastTo_Boolean(slot.output) != 0;
  const bool every_edge = slot.input_mode != nullptr && AnyData_CastTo_UINT32(slot.input_mode) == 1;
  if (slot.pulse != nullptr && (on || every_edge)) DT_GenPulse(slot.pulse);
  if (slot.event_mode != nullptr && AnyData_CastTo_UINT32(slot.event_mode) != 0 && slot.output != nullptr)
    EVR_write_event(&when, 20, 0, slot.module, &AnyStr_Extern, slot.state_handle, slot.output);
}

}  // namespace

// Cells are found by position in the module's tables: output 0 is the level and its stamp, output
// 1 the pulse, and setups 0 to 3 are input mode, event mode, polarity and debounce. Reordering
// those tables would silently rebind the slots. The slot number is not checked and must be below
// IO_DII_SLOTS.
void DII_bind_slot(std::size_t slot, const RegisterRow& port_register) {
  IO_DII_Slot s;
  s.state = DII_STATE_INITIAL;
  s.module = port_register.parent;
  if (const ModuleRegisters* m = port_register.module) {
    const uint16_t i = port_register.instance;
    if (m->outputs.size() >= 2) {
      s.output = m->outputs[0].cells.at(i);
      s.stamp = m->outputs[0].stamps.at(i);
      s.state_handle = REGCAT_handle_of(m->outputs[0], i);
      s.pulse = m->outputs[1].cells.at(i);
    }
    if (m->setups.size() >= 4) {
      s.input_mode = m->setups[0].cells.at(i);
      s.event_mode = m->setups[1].cells.at(i);
      s.polarity = m->setups[2].cells.at(i);
      s.debounce = m->setups[3].cells.at(i);
    }
  }
  IO_DII_comm[slot] = s;
}

void DII_clear_slot(std::size_t slot) { IO_DII_comm[slot] = IO_DII_Slot{}; }

void DII_Start_Sampling() {
  // A second start returns here, so samples already waiting in the buffer are not discarded.
  if (DII_sampling_on) return;
  cjcfdi();
  DII_Sampling_Buffer.filling = 0;
  DII_Sampling_Buffer.count = 0;
  DII_sampling_on = Num_OnBoard_DII_connected > 0 && input_onBoardIoPresent != 0;
  cjcfei();
}

void DII_Stop_Sampling() { DII_sampling_on = false; }

void DII_Setup() {
  for (std::size_t k = 0; k < DII_ONBOARD_INPUTS; ++k) {
    const IO_DII_Slot& slot = onboard_slot(k);
    if (slot.module == 0 || slot.debounce == nullptr) continue;
    // The limit is a number of samples, compared with the counter in DII_qcalc, and is held within
    // the range of uint32_t.
    DII_StateRec_Buffer[k].limit = Util_saturate<uint32_t>(AnyData_CastTo_Fixed3(slot.debounce));
  }
}

void DII_set_default_state(int port) {
  for (std::size_t k = 0; k < DII_ONBOARD_INPUTS; ++k) {
    // On-board ports are numbered from 28, so port 29 resets input 1. The debounce limit is kept.
    if (port != DII_ALL_INPUTS && port != static_cast<int>(28 + k)) continue;
    DII_StateRec_Buffer[k].state = DII_STATE_INITIAL;
    DII_StateRec_Buffer[k].counter = 0;
  }
}

void DII_Sample() {
  if (!DII_sampling_on) return;
  DII_SamplingBuffer& b = DII_Sampling_Buffer;
  // When the half is full, new samples are dropped and the earlier ones kept, until DII_qcalc
  // swaps the halves.
  if (b.count >= DII_SAMPLES_PER_HALF) return;
  b.half[b.filling][b.count++] = DII_SampleRec{ONBOARD_INPUT_REGISTER, get_TMB()};
}

void DII_qcalc() {
  cjcfdi();
  const int filled = DII_Sampling_Buffer.filling;
  const std::size_t count = DII_Sampling_Buffer.count;
  // Switches between 0 and 1. From here DII_Sample writes to the other half, so the filled one can
  // be read after the critical section ends.
  DII_Sampling_Buffer.filling ^= 1;
  DII_Sampling_Buffer.count = 0;
  cjcfei();

  TimeStamp now{};
  TimeGet(&now);
  for (std::size_t k = 0; k < DII_ONBOARD_INPUTS; ++k) {
    IO_DII_Slot& slot = onboard_slot(k);
    if (slot.module == 0) continue;
    DII_StateRec& rec = DII_StateRec_Buffer[k];
    bool first_edge = true;
    uint64_t batch_time = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const DII_SampleRec& sample = DII_Sampling_Buffer.half[filled][i];
      const uint8_t raw = (sample.bits >> k) & 1u;
      int entered = -1;
      switch (rec.state) {
        // The first sample sets the level directly, with no debounce, pulse or event.
        case DII_STATE_INITIAL:
          rec.state = raw;
          enter_level(slot, raw);
          break;
        // States 0 and 1 are stable levels; 2 is a rise and 3 a fall still being debounced.
        case 0:
          if (raw) {
            rec.state = 2;
            rec.counter = 0;
            // Keeps the moment the change began, not the later one when it is accepted.
            rec.edge_time = sample.time;
          }
          break;
        case 2:
          // A bounce back cancels the change. With a limit of 2, the first high sample sets the
          // counter to 0 and three more bring it to 3, so the fourth is accepted.
          if (!raw)
            rec.state = 0;
          else if (++rec.counter > rec.limit)
            entered = 1;
          break;
        case 1:
          if (!raw) {
            rec.state = 3;
            rec.counter = 0;
            rec.edge_time = sample.time;
          }
          break;
        case 3:
          if (raw)
            rec.state = 1;
          else if (++rec.counter > rec.limit)
            entered = 0;
          break;
        default: rec.state = DII_STATE_INITIAL; break;
      }
      if (entered < 0) continue;
      rec.state = static_cast<uint8_t>(entered);
      enter_level(slot, rec.state);
      // The first edge of the batch at its time, later ones whole
      // milliseconds after it.
      TimeStamp when = now;
      if (first_edge) {
        batch_time = rec.edge_time;
        first_edge = false;
      } else {
        // 6187008 ticks after the first edge is 1500 ms, which adds one second and 500000
        // microseconds. Multiplying before dividing keeps the milliseconds.
        const uint64_t ms = (rec.edge_time - batch_time) * 1000 / TIME_BASE_TICKS_PER_SECOND;
        when.seconds += static_cast<uint32_t>(ms / 1000);
        when.microseconds += static_cast<uint32_t>(ms % 1000) * 1000;
        // One carry is enough, as both parts are below a second: 700000 plus 500000 leaves 200000
        // and one more second.
        if (when.microseconds >= 1000000) {
          when.microseconds -= 1000000;
          ++when.seconds;
        }
      }
      debounced_edge(slot, when);
    }
  }
}

void DII_OnBoard_Init() {
  TimeStamp now{};
  TimeGet(&now);
  for (std::size_t k = 0; k < DII_ONBOARD_INPUTS; ++k) {
    IO_DII_Slot& slot = onboard_slot(k);
    if (slot.module == 0) continue;
    DII_StateRec_Buffer[k].state = DII_STATE_INITIAL;
    slot.state = DII_STATE_INITIAL;
    // The same value level 1 would give, which is what an open input reads, so the output is
    // sensible before the first sample.
    if (slot.output != nullptr) AnyData_Set_Boolean(slot.output, polarity_truth(slot));
    if (slot.stamp != nullptr) *slot.stamp = now;
  }
}

void INPUT_onBoardIoCheckHw() {
  const int type = IO_BOARD_TYPE_REGISTER & 0x0F;
  // Only types 2 and 6 count as a board; any other gives 0, which keeps DII_Start_Sampling from
  // turning sampling on.
  input_onBoardIoPresent = (type == 2 || type == 6) ? type : 0;
}

int INPUT_onBoardIoPresent() { return input_onBoardIoPresent; }
