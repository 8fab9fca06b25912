// What the Modbus slave asks of the Security Options module before that
// module is built: whether advanced security is in force, and its two
// Modbus permissions. The definitions in comms/pending_sop.cpp stand in
// (advanced security is never on); the Security Options module replaces
// them and takes over these declarations.
#pragma once

// 1 while advanced security is in force.
int SOP_is_the_security_phase_2_system_enabled();
// "Modbus Map Access" is 1: Modbus clients may reach objects other than the
// Modbus Slave modules under advanced security.
int SOP_is_the_modbus_map_accessible();
// "Allow Broadcast Timesyncs" is 1.
int SOP_are_broadcast_timesyncs_allowed();
