// The task behind each command word.
#pragma once

#include <string_view>

namespace bramble {

struct Context;

/// A task: runs after its pre-task checks passed, reports its own failures.
using TaskFunction = void (*)(Context&);

/// The task of `commandWord`, or null when this build does not have it.
TaskFunction taskFor(std::string_view commandWord);

}  // namespace bramble
