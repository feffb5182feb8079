#pragma once
// The one list of what the program may ever send to an ELM327 adapter. Everything that would
// change the car (clearing codes, any mode but 01 02 03 07 09 0A) or the adapter (its stored
// parameters, saved byte, stored protocol) or flood the line (monitoring the bus) is refused here,
// and the link sends nothing that this list refuses.

#include <string>
#include <string_view>

namespace qz::obd {

// The hover note of the "ELM327" profile: what it reads, and that it changes nothing.
inline constexpr std::string_view PROFILE_NOTE =
    "ELM327 (OBD-II): lee los datos en vivo, los códigos de avería memorizados, pendientes y "
    "permanentes, la imagen congelada, los monitores de preparación y la identidad del vehículo. "
    "Solo envía órdenes de lectura: nunca borra códigos ni cambia nada en el coche ni en el "
    "adaptador.";

// True when `command` (without its CR; blanks allowed; any letter case) may be sent:
// the AT settings Z, E0, L0, S0, H1, M0, SP0, TPh, AT0/AT1/AT2, the reads I, DP, DPN, RV, and
// SH with 3, 6 or 8 hex digits; or an OBD request of mode 01 (one to six parameters), 02
// (parameter and frame pairs), 03, 07, 0A (nothing more), 09 (one parameter), each optionally
// followed by one hex digit: how many answers to wait for.
bool allowed_command(std::string_view command);

// The bytes to write for an allowed command: the command and a CR. std::logic_error for a
// command the list refuses, so no caller can send one by mistake.
std::string framed_command(std::string_view command);

}  // namespace qz::obd
