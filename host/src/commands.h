#pragma once
#include "dispatcher.h"

// Installs the bodies of the commands this build has.
void install_commands(dispatcher::Dispatcher& dispatcher);
