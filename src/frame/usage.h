// What `bramble --help`, `bramble COMMAND --help` and a refused command line tell the user.
#pragma once

#include <string>
#include <string_view>

namespace bramble {

/// The text of `bramble --help`: every command word with its parameters.
std::string usageText();

/// The parameters of `commandWord` (any letter case) with their formats, for
/// `bramble COMMAND --help`; empty for a word that is not a command.
std::string commandHelp(std::string_view commandWord);

/// The line for standard error after command tail `tail` (as typed) was refused: where to find
/// help. Empty when the tail is accepted, and for MENUSPC, which runs unattended and is silent.
std::string commandLineHint(std::string_view tail);

}  // namespace bramble
