// Placeholder until the skin engine lands.
#include "memory_trim.h"
#include "skin_setup.h"

namespace varnel::look {
void ensureSkinLibrary() {}
void prepareSkinEngine() {}
void applySkin(int) {}
bool startMemoryTrim(QWidget*, int, bool) { return false; }
void trimWorkingSet() {}
}  // namespace varnel::look
