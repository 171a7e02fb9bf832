// Start-up, the pre-task checks of each command, the task, and the way out.
#pragma once

#include <string>
#include <string_view>

#include "frame/context.h"

namespace bramble {

/// The colour scheme texts of the three display types.
inline constexpr std::string_view kMonochromeScheme = "MONO  00:07,07:00,07:00,07:00,15:00,15:00";
inline constexpr std::string_view kBlackAndWhiteScheme = "BW80  00:07,07:00,07:00,07:00,15:00,15:00";
inline constexpr std::string_view kColourScheme = "COLOR 14:04,14:00,13:00,03:00,12:00,10:00";

/// The six pairs of a scheme text (two-digit numbers at positions 7, 10, ... 40).
ColourScheme decodeScheme(std::string_view schemeText);

/// The operator id from the value of DEUSERID: its first three characters in upper case,
/// "XXX" when they are blank, trailing blanks removed.
std::string operatorIdFrom(std::string_view userId);

/// Start-up: clears the screen, captures the start directory and operator id, and chooses the
/// colour scheme from the display type.
void startUp(Context& ctx);

/// Runs the pre-task checks of `ctx.params.commandWord` in order, then its task.
void dispatch(Context& ctx);

/// One run of the program on command tail `tail` (as typed); returns the exit status:
/// 0 when the task ran to its end without reporting an error, 1 otherwise. `closingSummary`,
/// when given, receives what is to be told once the terminal is given back.
int runProgram(Services& services, std::string_view tail, std::string* closingSummary = nullptr);

}  // namespace bramble
