#include "web/hop.h"

#include "web/location.h"
#include "web/request_text.h"

namespace varnel::web {
namespace {

// The address libcurl connects to: scheme, host and port of the one reading,
// plus the target without its fragment so relative redirects resolve against
// the page. The host is a name of host bytes, a dotted IPv4 address or an
// IPv6 one in brackets, and the target comes in its wire form, so the pieces
// cannot change how libcurl parses the address.
std::string connectionUrl(const Address& address, const Text& wireTarget) {
    std::string url = address.secure ? "https://" : "http://";
    url += address.host;
    url += ':';
    url += toText(address.port);
    url += std::string_view(wireTarget).substr(0, wireTarget.find('#'));
    return url;
}

// Scheme, host and port: what the caller's lines are bound to.
bool samePlace(const Address& one, const std::optional<Address>& other) {
    return other && one.secure == other->secure && one.host == other->host &&
           one.port == other->port;
}

}  // namespace

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Hop hopTo(const Address& address, const std::optional<Address>& origin, bool throughProxy) {
    Hop hop;
    hop.address = address;
    const Text target = safeRequestTarget(address.target);
    hop.url = connectionUrl(address, target);
    // The proxy serves the http scheme only. Through it the request line
    // names the whole address: the host and port that were checked, as the
    // Host line names them.
    hop.proxied = throughProxy && !address.secure;
    hop.target = hop.proxied ? "http://" + hostAndPort(address) + target : target;
    hop.elsewhere = !samePlace(address, origin);
    return hop;
}

std::optional<Hop> redirectHop(const Hop& hop, int status, std::string_view location,
                               const std::optional<Address>& origin, bool throughProxy) {
    // A blank Location names no place to go.
    if (trim(location).empty()) return std::nullopt;
    std::optional<ResolvedLocation> resolved = resolveLocation(hop.address, location);
    if (!resolved) return std::nullopt;
    Address& address = resolved->address;
    // The fragment is the reader's business, never the site's.
    address.target = withoutFragment(address.target);
    if (hop.address.secure && !address.secure) return std::nullopt;  // no downgrade from TLS
    Hop next = hopTo(address, origin, throughProxy);
    next.post = hop.post;
    next.body = hop.body;
    // As user agents do, the answers 301, 302 and 303 turn the request into a plain GET.
    if (status == 301 || status == 302 || status == 303) next.post = next.body = false;
    return next;
}

}  // namespace varnel::web
