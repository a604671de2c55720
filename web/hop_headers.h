// The caller's header lines on one hop of an exchange: which of them go
// where the hop goes, and libcurl's header list that puts them on the wire as
// written.
#pragma once

#include "text/text.h"
#include "web/curl_handles.h"

namespace varnel::web {

// The lines that go on a hop: the caller's Cookie, Authorization and Host
// lines only when it goes to the place the caller addressed (not
// `elsewhere`), the Proxy-Authorization line only when it goes through the
// proxy.
TextArray hopLines(const TextArray& lines, bool elsewhere, bool proxied);

// The header list handed to libcurl: the entries that put our lines on the
// wire as written (headerEntries), then empty entries that keep libcurl from
// adding lines of its own: Accept, Accept-Encoding, Content-Type, Expect and
// Proxy-Connection always; Host and Content-Length when one of our lines
// carries the name (a line of ours of that name may sit inside an entry, where
// libcurl does not see it). An entry of ours of the same name comes first, so
// libcurl sees ours.
// Null when libcurl has no memory for it.
ListPtr headerList(const Text& agent, const TextArray& lines);

}  // namespace varnel::web
