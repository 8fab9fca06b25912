// Services of classes that are not built yet, as the bounded numeric,
// numeric and pulse registers ask for them. Each answers as the framework
// expects while its class does not exist; the class that owns it deletes its
// definition here when it is built.
#include "framework/nbreg.h"
#include "netmods/mdm.h"


// Modbus Master Device: no dynamic output registers exist yet.
int MDM_is_register_a_dynamic_output_value_nvregister(uint16_t) { return 0; }
