// A host name whose lookup hangs, for tests of what must not wait for it. An
// executable that links this has a getaddrinfo of its own, found before the C
// library's by every library it loads (libcurl's resolver thread included):
// it holds the lookup of one chosen name until the test lets it go, and hands
// every other name to the C library. No LD_PRELOAD, which AddressSanitizer
// refuses.
#pragma once

#include <string>

namespace varnel::test {

// Holds the lookup of `name` while it lives; when it goes, it lets the lookup
// go and waits until the held call has returned, so no thread is left inside
// it. One at a time.
class HeldLookup {
public:
    explicit HeldLookup(std::string name);
    ~HeldLookup();
    HeldLookup(const HeldLookup&) = delete;
    HeldLookup& operator=(const HeldLookup&) = delete;

    // Whether a lookup of the name has begun and is held.
    bool entered() const;
    void letGo();
    bool wasLetGo() const;
};

}  // namespace varnel::test
