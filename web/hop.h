// One request on the wire of an exchange, the first or one a redirect leads
// to: where libcurl connects, the request target, and whether the caller's
// own lines go with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"
#include "web/address.h"

namespace varnel::web {

struct Hop {
    Address address;         // where it goes; a redirect's Location resolves against it
    std::string url;         // what libcurl connects to
    std::string target;      // the request target on the wire
    bool proxied = false;    // it goes through the proxy
    bool post = false;       // the verb is POST
    bool body = false;       // a body goes out
    bool elsewhere = false;  // scheme, host or port differ from where the caller addressed it
};

// Whether an answer with this status is a redirect the exchange may follow.
bool isRedirect(int status);

// The hop to `address` of an exchange the caller addressed to `origin`;
// throughProxy: http goes through the proxy.
Hop hopTo(const Address& address, const std::optional<Address>& origin, bool throughProxy);

// Where a redirect answer to `hop` with this status and Location value leads:
// the Location resolved against the hop's address, without its fragment. A
// POST stays one after 307 and 308 only. None when the value is blank or
// unusable, or when it would lead from https to http.
std::optional<Hop> redirectHop(const Hop& hop, int status, std::string_view location,
                               const std::optional<Address>& origin, bool throughProxy);

}  // namespace varnel::web
