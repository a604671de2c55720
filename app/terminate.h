// Ending the program when the desktop session asks it to.
#pragma once

namespace varnel::app {

// SIGTERM, as a desktop session ends its programs (at logout, or on Wayland,
// where there is no session protocol), closes every window as its close
// button does, ending its load at once; the program then exits normally. A
// second SIGTERM ends the process as usual. Needs the application object.
void closeWindowsOnTerminate();

}  // namespace varnel::app
