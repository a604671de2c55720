// What the skin engine's file must be before it is loaded: a whole library.
#pragma once

namespace varnel::look {

// Whether the file open at `fd` is a whole ELF shared library for this
// machine: its program headers, and every segment it maps, lie within the
// file. A copy cut short (an interrupted write, a full disk) is not: the
// loader would map pages past its end, and the first touch of one kills the
// process.
bool isWholeLibrary(int fd);

}  // namespace varnel::look
