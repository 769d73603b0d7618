// The dispatcher: the command table and the handler that runs a call by exact name.
#pragma once

#include <span>
#include <string_view>

#include "core/invoke.hpp"

namespace vt::shell {

using CommandFn = Reply (*)(Invocation&);
enum class Mode { Sync, Async };

struct Command {
  std::string_view name;
  Mode mode;
  CommandFn fn;
};

// The fixed table of every command, in its defining order.
std::span<const Command> command_table();
// The row with exactly this name, or null.
const Command* find_command(std::string_view name);

// Takes a call of a table name (true) or leaves it (false: the caller rejects
// it with not_found_text). Synchronous bodies run here; asynchronous ones run
// as tasks of their own and answer through App::post_main.
bool invoke_handler(App& app, Call call);

}  // namespace vt::shell
