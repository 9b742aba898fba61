#pragma once
// What the web process extension and the program say to each other when a
// page's bytes cross as a user message. The request carries the page's
// token, the command, its arguments as JSON text and whether a sealed
// memory file with the body goes with it; the reply is one of three.

namespace kelvadra::shell::gtk {

// The isolated script world of the bridge's relay.
inline constexpr const char* bridge_world = "kelvadra-bridge";

inline constexpr const char* byte_message_name = "kelvadra.bytes";
inline constexpr const char* byte_message_format = "(sssb)";  // token, command, args, body follows

inline constexpr const char* reply_json = "json";    // "(s)": the command's JSON value
inline constexpr const char* reply_bytes = "bytes";  // "()" and one sealed memory file
inline constexpr const char* reply_error = "error";  // "(s)": the failure's text

// The function the extension gives the relay's isolated world.
inline constexpr const char* bytes_function_name = "__kelvadraSendBytes";

}  // namespace kelvadra::shell::gtk
