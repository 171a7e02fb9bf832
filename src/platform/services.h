// Everything of the operating system a task may use, in one place.
#pragma once

#include "platform/display.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/output_stream.h"
#include "platform/printer.h"
#include "platform/screen.h"

namespace bramble {

/// The platform services of one run: the real ones in the program, recording or in-memory
/// ones in tests.
struct Services {
  Screen& screen;
  Keyboard& keyboard;
  FileSystem& files;
  Printer& printer;
  const Environment& env;
  const Clock& clock;
  StateStore& state;
  DisplayType display = DisplayType::kColour;
  /// Standard output, for a task that writes data of its own there (EXPORT) while the screen
  /// goes to standard error; null in every other run.
  OutputStream* standardOutput = nullptr;
};

}  // namespace bramble
