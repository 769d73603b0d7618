#include "shell/dispatch.hpp"

namespace vt::shell {

const Command* find_command(std::string_view name) {
  // Names are 8 to 31 bytes long: anything else matches nothing at once.
  if (name.size() < 8 || name.size() > 31) return nullptr;
  for (const Command& c : command_table())
    if (c.name.size() == name.size() && c.name == name) return &c;
  return nullptr;
}

bool invoke_handler(App& app, Call call) {
  const Command* cmd = find_command(call.command);
  if (!cmd) return false;

  auto run = [&app, fn = cmd->fn](Call& c) -> Reply {
    Invocation inv(app, c.command, std::move(c.args), c.window);
    return fn(inv);
  };

  if (cmd->mode == Mode::Sync) {
    Reply r = run(call);
    call.respond(std::move(r));
    return true;
  }
  app.spawn([&app, run, c = std::move(call)]() mutable {
    Reply r = run(c);
    app.post_main([respond = std::move(c.respond), r = std::move(r)]() mutable { respond(std::move(r)); });
  });
  return true;
}

}  // namespace vt::shell
