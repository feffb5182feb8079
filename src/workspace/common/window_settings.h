/*
 * Gives the rest of the program its keys for saved window settings as compile-time constants. Each
 * has the form group/name, and QSettings reads the slash as a step into a group, so
 * "connection/port" is the key port inside the group connection. A value stored under one string
 * is not found under another, so changing a constant's text leaves behind what users have already
 * saved.
 */
#pragma once
// The names under which the window keeps what it remembers between runs. One place, so the keys
// are spelled once.

namespace qz::settings_key {

inline constexpr const char* GEOMETRY = "window/geometry";
inline constexpr const char* STATE = "window/state";
inline constexpr const char* PROTOCOL = "connection/protocol";
inline constexpr const char* PORT = "connection/port";
inline constexpr const char* AUTO_RECONNECT = "connection/auto_reconnect";
inline constexpr const char* POLL_RATE = "connection/poll_rate";
inline constexpr const char* MAP_VIEW = "map/view";
inline constexpr const char* DISPLACEMENT = "power/displacement";
inline constexpr const char* VE = "power/ve";
inline constexpr const char* DEFINITION = "definition/path";
inline constexpr const char* RECENT = "files/recent";
inline constexpr const char* GAUGES = "gauges/channels";
inline constexpr const char* FOLDERS = "dialogs/folders";
inline constexpr const char* LOG_FOLDER = "logs/folder";
inline constexpr const char* LOG_START_RPM = "logs/start_rpm";
inline constexpr const char* LOG_START_TPS = "logs/start_tps";
inline constexpr const char* LOG_STOP_AFTER = "logs/stop_after";
inline constexpr const char* LOG_PROFILE = "logs/profile";
inline constexpr const char* LOG_PROFILES = "logs/profiles";

}  // namespace qz::settings_key
