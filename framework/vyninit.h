// The factory and power-up initialisation of every register class, service
// and module class, each in its one fixed order. Start-up (app/startup.h)
// runs both at every start: the factory pass before the templates, the
// power-up pass after them.
#pragma once

// Factory init of every class. `full` goes on to the bounded, enumerated and
// string registers, the Factory module and the security classes (1 full, 2
// partial: values marked "keep" stay); `full_memory` to the data memory
// manager. Start-up passes 1 and 1.
void VYNINIT_factory(int full, int full_memory);

// Power-up init of every class; `full` goes on to the Modbus master options
// and the Comm module. Its last step sets the Factory module's nominal
// frequency number from the nominal-frequency setting (50 for "50Hz", else
// 60). Start-up passes 1.
void VYNINIT_powerUp(int full);
