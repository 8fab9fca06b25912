// The start-up order of the meter program and the template installs that the
// console can repeat.
#pragma once
#include <span>
#include <string_view>

// Everything between reading the options and printing the banner: host-layer
// init, the factory pass, the template installs, the power-up pass, the
// optional second framework install and the security clean-up.
void STARTUP_run();

// Writes the Factory module's label "TulmVYN" (requester 0x8F).
void Setup_FAC();

// Installs the persistent modules (External Boolean and Pulse modules of the
// front panel, the master-reset and test-mode links) through the template
// interpreter; 1 when every line succeeded.
int STARTUP_install_persistent_modules();

// Installs the default framework through the template interpreter; 1 when
// every line succeeded.
int STARTUP_install_default_framework();

// Makes the start-up and the console's "f" install these lines as the
// default framework instead of the build's (benchmarks and tests of a
// framework the build does not hold); an empty span returns to the build's.
// The lines must outlive their use.
void STARTUP_use_default_framework_for_test(std::span<const std::string_view> lines);

// The Factory module's template name shown in the banner.
const char* STARTUP_template_name();
