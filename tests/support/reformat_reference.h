// The reformat statements interpreted straight from their token bytes, token by token, each
// time a record passes: the reference the compiled program is held against.
#pragma once

namespace bramble {
class Rebuild;
}

namespace bramble::fixture {

/// Runs the statements of the reformat from line `firstLine` on, reading them from the lines
/// of the loaded format; a `ReformatRunner`.
void interpretReformat(Rebuild& rebuild, int firstLine);

}  // namespace bramble::fixture
