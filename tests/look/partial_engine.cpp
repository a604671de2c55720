// A skin engine that exports SkinH_SetAero only, and counts its calls.
#define EXPORT __attribute__((visibility("default")))

extern "C" {
EXPORT extern int partialEngineSetAeroCalls;
int partialEngineSetAeroCalls = 0;

EXPORT int SkinH_SetAero(int) {
    ++partialEngineSetAeroCalls;
    return 1;
}
}
