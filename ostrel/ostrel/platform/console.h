#pragma once
// The console's character encoding.

namespace ostrel::platform {

// Makes the console read and write UTF-8, the encoding of every text the program
// prints. Run at the start of every thread.
void useUtf8Console();

}  // namespace ostrel::platform
