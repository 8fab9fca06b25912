// Services of classes that are not built yet, as the boolean, enumerated and
// string registers ask for them. Each answers as the framework expects while
// its class does not exist; the class that owns it deletes its definition
// here when it is built.
#include "framework/str_texts.h"
#include "host/ioclass.h"

// The I/O layer: no module owns a port yet, so nothing can be assigned.
int IO_Read_Enumerations(uint16_t, AnyData* a) {
  AnyData_Set_ExtExcept(a, EXC_NOT_IMPLEMENTED, 0, Str_ToBeDone);
  return 0;
}

int IO_Write_Value(uint16_t, uint16_t, AnyData* a, uint16_t) {
  AnyData_Set_ExtExcept(a, EXC_NOT_IMPLEMENTED, 0, Str_ToBeDone);
  return 0;
}
