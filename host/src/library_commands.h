#pragma once
#include "dispatcher.h"

// The bodies of library_list, library_edit and library_cache_account.
namespace library_commands {

dispatcher::Reply library_list(const dispatcher::Call& call);
dispatcher::Reply library_edit(const dispatcher::Call& call);
dispatcher::Reply library_cache_account(const dispatcher::Call& call);

}  // namespace library_commands
