#pragma once
#include <span>

#include "dispatcher.h"

namespace commands {

// Every command of this build, in registration order, each row with its
// arguments, where it runs and its body.
std::span<const dispatcher::CommandSpec> table();

}  // namespace commands
