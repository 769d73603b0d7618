// What the back end is busy with, as the host asks it: while an azan sounds or a
// chapter's recitation is being downloaded, hidden windows keep their pages; a
// page that starts listening for the azan's start while one sounds hears it at once.
#pragma once

#include <memory>

#include "host/context.hpp"
#include "manifest/context.hpp"

namespace vt::shell {

std::unique_ptr<host::Activity> back_end_activity();

// The manifest's context for the host, with the back end's activity.
host::HostContext app_host_context(manifest::AppContext context);

}  // namespace vt::shell
