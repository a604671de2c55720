// The skin engine's two entry points, exported with C linkage from SkinH_EL.dll.
// Both return 1 when they did their work and 0 when nothing changed; callers
// are free to ignore the result.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VARNEL_BUILDING_ENGINE)
#define SKINH_API __attribute__((visibility("default")))
#else
#define SKINH_API
#endif

// Non-zero switches the glass look on, zero switches it off. Applies at once
// to an attached skin and to every later one.
SKINH_API int SkinH_SetAero(int on);

// Unpacks `size` bytes of a packed skin and applies it to the whole
// application. The data is read during the call only. The password and the
// three numbers are accepted for the caller's sake and not used: our skins are
// not encrypted and carry their own colours. A null pointer, a size out of
// range, a damaged skin or a call without a QApplication changes nothing.
SKINH_API int SkinH_AttachRes(const unsigned char* data, int size, const char* password, int, int,
                              int);

using SkinHSetAeroFn = int (*)(int);
using SkinHAttachResFn = int (*)(const unsigned char*, int, const char*, int, int, int);

#ifdef __cplusplus
}
#endif
