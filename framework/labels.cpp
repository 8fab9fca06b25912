// The label table shared by every object (see labels.h).
#include "framework/labels.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/crc.h"
#include "framework/dia_shared.h"
#include "framework/evr.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/rtdiag.h"
#include "framework/str_texts.h"
#include "framework/vynutil.h"

std::array<LabelEntry, LABELS_NUM_ENTRIES> Label_DataBase{};
uint16_t LABELS_Setup_Flag = 0;
uint16_t LABELS_Recalc_Flag = 1;
uint16_t LABELS_Prev_CRC = 0;

namespace {

constexpr std::size_t kNoEntry = LABELS_NUM_ENTRIES;

uint16_t LABELS_Query_Unused_Labels() {
  return static_cast<uint16_t>(
      std::count_if(Label_DataBase.begin(), Label_DataBase.end(), [](const LabelEntry& e) { return e.handle == 0; }));
}

// The free entries, kept as entries are taken and freed (LABELS_Add_Label
// and LABELS_Free_Label are the only writers of an entry's handle), so a
// label write does not count the whole table; counted anew at factory and
// power-up init and whenever the sanity check takes the table's CRC (a
// change nobody announced included).
uint16_t labels_unused = LABELS_NUM_ENTRIES;

void labels_publish_unused() { AnyData_Set_UINT16(&DIA_Num_Unused_Labels, labels_unused); }

// ---- the index of the entries -----------------------------------------------
//
// Where the entry of a (handle, kind) lies, so that a lookup does not search
// the whole table: a hash table of open addressing (linear probing), each
// slot the entry's number + 1 (0 an empty slot), kept in step by the same
// two writers and built anew where the free entries are counted anew. It
// holds every used entry (handle not 0) whose (handle, kind) no lower entry
// holds, so a lookup finds the lowest entry as a search of the table would;
// a lookup of handle 0 (the free entries) searches the table. Entries below
// `labels_free_from` are all used, so the search for the lowest free entry
// starts there.

constexpr std::size_t kIndexSlots = 8192;  // a power of two, under 55 % full
static_assert(kIndexSlots > LABELS_NUM_ENTRIES && LABELS_NUM_ENTRIES < 0xFFFF);
constexpr std::size_t kIndexMask = kIndexSlots - 1;

std::array<uint16_t, kIndexSlots> labels_index{};
// Whether the table held two entries of one (handle, kind) when the index was
// built (only a change nobody announced makes them).
bool labels_index_duplicates = false;
std::size_t labels_free_from = 0;

std::size_t index_home(uint16_t handle, uint16_t kind) {
  const uint32_t key = static_cast<uint32_t>(kind) << 16 | handle;
  return (key * 2654435769u) >> (32 - std::countr_zero(kIndexSlots));
}

std::size_t index_home_of(uint16_t slot_value) {
  const LabelEntry& e = Label_DataBase[slot_value - 1u];
  return index_home(e.handle, e.kind);
}

// The slot of (handle, kind), or the empty slot where it would go.
std::size_t index_slot(uint16_t handle, uint16_t kind) {
  std::size_t slot = index_home(handle, kind);
  while (labels_index[slot] != 0) {
    const LabelEntry& e = Label_DataBase[labels_index[slot] - 1u];
    if (e.handle == handle && e.kind == kind) break;
    slot = (slot + 1) & kIndexMask;
  }
  return slot;
}

void index_insert(std::size_t entry) {
  const LabelEntry& e = Label_DataBase[entry];
  const std::size_t slot = index_slot(e.handle, e.kind);
  if (labels_index[slot] != 0) {
    labels_index_duplicates = true;  // a lower entry holds it already
    return;
  }
  labels_index[slot] = static_cast<uint16_t>(entry + 1);
}

// Empties a slot; the slots after it in its run move up where their home
// allows, so no lookup stops short of its entry.
void index_erase(std::size_t slot) {
  std::size_t hole = slot;
  for (std::size_t next = (hole + 1) & kIndexMask; labels_index[next] != 0; next = (next + 1) & kIndexMask) {
    const std::size_t home = index_home_of(labels_index[next]);
    // Whether `home` lies cyclically in (hole, next]: then the entry stays.
    const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (stays) continue;
    labels_index[hole] = labels_index[next];
    hole = next;
  }
  labels_index[hole] = 0;
}

// Free entries counted and the index built from the table as it is.
void labels_reindex() {
  labels_unused = LABELS_Query_Unused_Labels();
  labels_index.fill(0);
  labels_index_duplicates = false;
  labels_free_from = 0;
  for (std::size_t i = 0; i < Label_DataBase.size(); ++i)
    if (Label_DataBase[i].handle != 0) index_insert(i);
}

std::size_t LABELS_Lookup_Label(uint16_t handle, uint16_t kind) {
  if (handle == 0) {
    for (std::size_t i = 0; i < Label_DataBase.size(); ++i)
      if (Label_DataBase[i].handle == 0 && Label_DataBase[i].kind == kind) return i;
    return kNoEntry;
  }
  const uint16_t found = labels_index[index_slot(handle, kind)];
  return found == 0 ? kNoEntry : found - 1u;
}

std::size_t labels_first_free() {
  for (std::size_t i = labels_free_from; i < Label_DataBase.size(); ++i)
    if (Label_DataBase[i].handle == 0) {
      labels_free_from = i;
      return i;
    }
  labels_free_from = Label_DataBase.size();
  return kNoEntry;
}

void labels_set_text(LabelEntry& e, const char* text) {
  std::memset(e.text, 0, sizeof e.text);
  std::memcpy(e.text, text, std::min(std::strlen(text), LABEL_MAX_LENGTH));
}

// Takes an entry for a (handle, kind) that no entry holds.
void LABELS_Add_Label(std::size_t entry, uint16_t handle, uint16_t kind, const char* text) {
  LabelEntry& e = Label_DataBase[entry];
  if (e.handle == 0 && handle != 0) --labels_unused;
  e.handle = handle;
  e.kind = kind;
  labels_set_text(e, text);
  if (handle != 0) {
    index_insert(entry);
    if (entry == labels_free_from) ++labels_free_from;
  }
  LABELS_Setup_Flag = 1;
}

void LABELS_Free_Label(std::size_t entry) {
  LabelEntry& e = Label_DataBase[entry];
  if (e.handle != 0) {
    ++labels_unused;
    const std::size_t slot = index_slot(e.handle, e.kind);
    if (labels_index[slot] == entry + 1) {
      index_erase(slot);
      // A higher entry of the same (handle, kind) is the lowest now.
      if (labels_index_duplicates)
        for (std::size_t i = entry + 1; i < Label_DataBase.size(); ++i)
          if (Label_DataBase[i].handle == e.handle && Label_DataBase[i].kind == e.kind) {
            labels_index[index_slot(e.handle, e.kind)] = static_cast<uint16_t>(i + 1);
            break;
          }
    }
    labels_free_from = std::min(labels_free_from, entry);
  }
  e.handle = 0;
  LABELS_Setup_Flag = 1;
}

// The text an object shows without a label of this kind, into `out`
// (COM_NAME_SIZE bytes); false when the object gives none.
bool labels_default_text(uint16_t handle, uint16_t kind, char* out) {
  AnyBuffer<COM_NAME_SIZE + 8> buffer{};
  AnyData reply = AnyData_MakeBuffer(buffer.data());
  bool ok = false;
  if (kind == LABEL_KIND_ON || kind == LABEL_KIND_OFF) {
    ok = Map2(handle, kind == LABEL_KIND_ON ? VYN_READ_ON_NAME : VYN_READ_OFF_NAME, &reply, REQUESTER_INTERNAL) != 0;
  } else {
    const uint16_t parent = VYNUTIL_GetParentHandle(handle);
    if (parent != 0) ok = Map2(parent, VYN_INT_DEFAULT_LABEL, &reply, handle) != 0;
    if (!ok) {
      reply = AnyData_MakeBuffer(buffer.data());
      ok = Map2(handle, VYN_READ_NAME, &reply, REQUESTER_INTERNAL) != 0;
    }
  }
  if (!ok || reply.type != ADT_UINT8_ARRAY) return false;
  const char* text = static_cast<const char*>(reply.v.ptr);
  if (text == nullptr) return false;
  const std::size_t n = strnlen(text, COM_NAME_SIZE - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
  return true;
}

const AnyData& labels_event_text(uint16_t kind, bool erase) {
  switch (kind) {
    case LABEL_KIND_ON: return erase ? AnyStr_OnLabelErased : AnyStr_OnLabelWritten;
    case LABEL_KIND_OFF: return erase ? AnyStr_OffLabelErased : AnyStr_OffLabelWritten;
    default: return erase ? AnyStr_LabelErased : AnyStr_LabelWritten;
  }
}

// The owner's setup counter + 1 (read with 80, written back with 1020).
void labels_bump_setup_count(uint16_t owner) {
  AnyBuffer<16> buffer{};
  AnyData count{0, ADT_UINT32_PTR, {}};
  count.v.ptr = buffer.data();
  AnyData_Set_UINT32_POINT(&count, 0);
  if (!Map2(owner, VYN_READ_SETUP_COUNT, &count, REQUESTER_INTERNAL)) return;
  const uint32_t next = AnyData_CastTo_UINT32(&count) + 1;
  AnyData write{0, ADT_UINT32_PTR, {}};
  write.v.ptr = buffer.data();
  AnyData_Set_UINT32_POINT(&write, next);
  Map2(owner, VYN_WRITE_SETUP_COUNT, &write, REQUESTER_INTERNAL);
}

}  // namespace

void LABELS_Factory_Init() {
  for (LabelEntry& e : Label_DataBase) {
    e.handle = 0;
    e.kind = 0;
    std::memset(e.text, 0, sizeof e.text);
  }
  LABELS_Setup_Flag = 0;
  LABELS_Recalc_Flag = 1;
  labels_reindex();
  labels_publish_unused();
}

void LABELS_PowerUp_Init() {
  labels_reindex();
  labels_publish_unused();
}

int LABELS_Read_Label(AnyData* a, uint16_t handle, uint16_t kind) {
  const std::size_t entry = LABELS_Lookup_Label(handle, kind);
  if (entry == kNoEntry) {
    AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, 0, Str_NoLabelProgrammed);
    return 0;
  }
  AnyData_Set_UINT8_ARRAY(a, reinterpret_cast<const uint8_t*>(Label_DataBase[entry].text), LABEL_TEXT_SIZE);
  return 1;
}

int LABELS_Write_Label(AnyData* a, uint16_t handle, uint16_t kind, uint16_t requester) {
  const bool erase = a->type == ADT_VOID;
  if (!erase && a->type != ADT_UINT8_ARRAY) {
    AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_WrongDataType);
    labels_publish_unused();
    return 0;
  }
  const char* text = erase ? "" : static_cast<const char*>(a->v.ptr);
  if (text == nullptr) text = "";

  const uint16_t owner = VYNUTIL_IsARegister(handle) ? VYNUTIL_GetParentHandle(handle) : handle;

  char default_text[COM_NAME_SIZE] = {};
  const bool has_default = !erase && labels_default_text(handle, kind, default_text);
  const bool is_default = has_default && std::strcmp(text, default_text) == 0;
  const bool too_long = std::strlen(text) > LABEL_MAX_LENGTH;

  const std::size_t entry = LABELS_Lookup_Label(handle, kind);
  int result = 1;
  if (entry != kNoEntry) {
    if (erase || is_default) {
      LABELS_Free_Label(entry);
    } else if (too_long) {
      AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_LabelTooLong);
      result = 0;
    } else {
      labels_set_text(Label_DataBase[entry], text);
      LABELS_Setup_Flag = 1;
    }
  } else if (!erase) {
    const std::size_t free_entry = labels_first_free();
    if (free_entry == kNoEntry) {
      AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, 0, Str_AllLabelsUsed);
      result = 0;
    } else if (is_default) {
      // Nothing to store: the object shows its default text anyway.
    } else if (too_long) {
      AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_LabelTooLong);
      result = 0;
    } else {
      LABELS_Add_Label(free_entry, handle, kind, text);
    }
  }
  labels_publish_unused();
  if (!result) return 0;

  EVR_writeEventWithCurrentTime(10, 3, requester, &AnyStr_ChangedSetup, handle, &labels_event_text(kind, erase));
  if (owner != 0) labels_bump_setup_count(owner);
  AnyData_Set_Boolean(a, 1);
  return 1;
}

int LABELS_Destroy_Label(uint16_t handle) {
  for (uint16_t kind : {LABEL_KIND_ON, LABEL_KIND_OFF, LABEL_KIND_LABEL}) {
    const std::size_t entry = LABELS_Lookup_Label(handle, kind);
    if (entry != kNoEntry) LABELS_Free_Label(entry);
  }
  labels_publish_unused();
  return 1;
}

int LABLES_Get_Label_Pointer(uint16_t handle, uint16_t kind, const char** text) {
  const std::size_t entry = LABELS_Lookup_Label(handle, kind);
  if (entry == kNoEntry) return 0;
  *text = Label_DataBase[entry].text;
  return 1;
}

int LABELS_CheckSanity() {
  for (;;) {
    const uint16_t crc = crc16(sizeof Label_DataBase, Label_DataBase.data());
    if (LABELS_Recalc_Flag) {
      if (LABELS_Setup_Flag) {
        LABELS_Setup_Flag = 0;  // changed while we computed: once more
        continue;
      }
      LABELS_Prev_CRC = crc;
      LABELS_Recalc_Flag = 0;
      labels_reindex();  // the table as taken
      return 1;
    }
    if (LABELS_Setup_Flag) {
      LABELS_Setup_Flag = 0;
      LABELS_Recalc_Flag = 1;
      continue;
    }
    if (crc == LABELS_Prev_CRC) return 1;
    RTD_generate_event(0, RTD_CODE_LABELS_CHANGED);
    LABELS_Prev_CRC = crc;
    labels_reindex();
    return 0;
  }
}

// Places in the start-up passes (framework/vyninit.h).
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(84, LABELS_Factory_Init));
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(73, LABELS_PowerUp_Init));
