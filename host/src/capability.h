#pragma once
#include <string_view>

// The shell's own calls that the page may make besides the application
// commands, checked against the main window's one capability.
namespace capability {

inline constexpr std::string_view IDENTIFIER = "main-window";
inline constexpr std::string_view WINDOW = "main";
inline constexpr std::string_view SET_FULLSCREEN_CALL = "shell:window.set_fullscreen";

// True when the capability grants the window this shell call.
bool permits(std::string_view window_label, std::string_view call);

}  // namespace capability
