#pragma once

// Windows brings the program back after a restart for updates (or when an
// installer's Restart Manager closed it) with the command line registered
// here: at the page the user was on. Never after a crash or a hang, which a
// page could cause again and again.

#include <string_view>

namespace tarnwick {

// Registers the program for such a restart at `page`: the link that opens it
// again (appLinkForPage) as the command line, or none (the usual start page)
// for the start page itself, a page no link opens, or a link longer than
// Windows keeps. The last call holds. A refusal is logged.
void registerForRestart(std::string_view page) noexcept;

}  // namespace tarnwick
