// One pattern run once over one subject; results by 1-based match and group.
#pragma once

#include "text/text.h"

namespace varnel::catalogue {

class RegexMatch {
public:
    RegexMatch();
    ~RegexMatch();

    bool create(const Text& pattern, const Text& subject, bool caseSensitive = false,
                bool multiline = true, bool global = true, bool quoteMarker = false);
    Text patternText() const;
    Text replace(const Text& replacement = {}) const;
    int matchCount() const;
    Text matchText(int index, int* position = nullptr) const;
    Text subMatchText(int index, int group, int* position = nullptr) const;
    int subMatchCount() const;
};

}  // namespace varnel::catalogue
