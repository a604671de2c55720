#include "tests/support/held_lookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using AddressLookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

// The C library's getaddrinfo: the next one after this executable's.
AddressLookup libraryLookup() {
    static const AddressLookup found = [] {
        void* next = dlsym(RTLD_NEXT, "getaddrinfo");
        if (next == nullptr) {
            if (void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD)) {
                next = dlsym(libc, "getaddrinfo");
            }
        }
        return reinterpret_cast<AddressLookup>(next);
    }();
    return found;
}

// The lookup of one name, held inside getaddrinfo until the test lets it go.
struct HeldName {
    std::mutex mutex;
    std::condition_variable changed;
    std::string name;  // "" holds nothing
    bool entered = false;
    bool letGo = false;
    bool left = false;  // the held call has returned
};

HeldName& heldName() {
    static HeldName held;
    return held;
}

}  // namespace

// The C library's own name: every library the executable loads finds this
// one first.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    HeldName& held = heldName();
    {
        std::unique_lock lock(held.mutex);
        if (node != nullptr && !held.name.empty() && held.name == node) {
            held.entered = true;
            held.changed.notify_all();
            held.changed.wait(lock, [&] { return held.letGo; });
            held.left = true;
            held.changed.notify_all();
            return EAI_NONAME;
        }
    }
    const AddressLookup next = libraryLookup();
    return next != nullptr ? next(node, service, hints, result) : EAI_SYSTEM;
}

namespace varnel::test {

HeldLookup::HeldLookup(std::string name) {
    HeldName& held = heldName();
    const std::lock_guard lock(held.mutex);
    held.name = std::move(name);
    held.entered = held.letGo = held.left = false;
}

HeldLookup::~HeldLookup() {
    letGo();
    HeldName& held = heldName();
    std::unique_lock lock(held.mutex);
    // Bounded only so that a broken test ends.
    held.changed.wait_for(lock, std::chrono::seconds(30),
                          [&] { return !held.entered || held.left; });
    held.name.clear();
}

bool HeldLookup::entered() const {
    HeldName& held = heldName();
    const std::lock_guard lock(held.mutex);
    return held.entered;
}

void HeldLookup::letGo() {
    HeldName& held = heldName();
    const std::lock_guard lock(held.mutex);
    held.letGo = true;
    held.changed.notify_all();
}

bool HeldLookup::wasLetGo() const {
    HeldName& held = heldName();
    const std::lock_guard lock(held.mutex);
    return held.letGo;
}

}  // namespace varnel::test
