#pragma once
// The one road out of the program for a fatal condition: the message is logged
// at the fatal level, every output is flushed and the process ends with exit
// code 1 at once, without running destructors. An empty message only ends it.
// Callable from any thread.

#include <string_view>

namespace corvale::crashhandler {

[[noreturn]] void exitWithError(std::string_view message);

} // namespace corvale::crashhandler
