// One pattern run once over one subject; results by 1-based match and group.
#pragma once

#include <memory>

#include "text/text.h"

namespace varnel::catalogue {

// Matching runs on RE2 (linear time, so a hostile page cannot freeze the
// window) over the subject converted to UTF-8; captured texts come back in
// code page 936. The pattern language is RE2's: patterns that need
// backreferences or lookaround make create() fail.
//
// Copying is allowed and cheap: a copy shares the compiled engine, the
// subject and the match results, all immutable once create() has built them.
// A later create() on either object replaces only that object's own.
// The last few compiled patterns are kept across objects, so a loader that
// asks for its row pattern again does not compile it again.
//
// A match or group number outside those that exist gives "" and sets a
// supplied position to -1; so does any question before create() or after a
// create() whose pattern was rejected (matchCount() is then 0).
//
// createOnDemand() finds each match only when it is first asked about, so a
// loader can show the first rows of a long page, and let events run between
// them, before the rest of the page is matched. The answers are the same as
// create()'s. An object so made, and its copies, which share what it found,
// are for one thread at a time.
class RegexMatch {
public:
    RegexMatch();
    ~RegexMatch();
    RegexMatch(const RegexMatch& other);
    RegexMatch& operator=(const RegexMatch& other);

    // Defaults: case ignored, ^/$ at line boundaries, every match, "#引号"
    // kept literal. quoteMarker turns each "#引号" into a double quote.
    // True when the pattern compiled (also when nothing matched).
    bool create(const Text& pattern, const Text& subject, bool caseSensitive = false,
                bool multiline = true, bool global = true, bool quoteMarker = false);
    // As create() with its defaults, finding no match yet. The subject is not
    // copied: it must outlive the object and its copies.
    bool createOnDemand(const Text& pattern, const Text& subject);
    // Whether match `index` (1-based) exists; finds the matches up to it.
    bool hasMatch(int index) const;
    // Reserved: does nothing, and nothing calls it.
    void reserved() {}
    // The pattern as the engine holds it (after marker replacement); "" before create().
    Text patternText() const;
    // The subject with the matches replaced: in `replacement`, $1..$99 is a
    // group's text, $& the match, $` and $' the subject before and after it,
    // $$ one "$"; a "$" that names nothing stays. "" when there is no
    // compiled pattern.
    Text replace(const Text& replacement = {}) const;
    int matchCount() const;
    // position (when given): the 0-based byte offset of the text's first
    // occurrence in the subject searched from the match's character index
    // taken as a 1-based byte position, so it never starts after the match.
    Text matchText(int index, int* position = nullptr) const;
    Text subMatchText(int index, int group, int* position = nullptr) const;
    // The number of capture groups, read from the first match; 0 without one.
    int subMatchCount() const;

private:
    struct Engine;
    struct Results;

    bool start(const Text& pattern, const Text& subject, bool caseSensitive, bool multiline,
               bool global, bool quoteMarker, bool borrow);
    Text spanText(int index, int group, int* position) const;

    std::shared_ptr<const Engine> engine_;
    // Holds the subject (or a view of it) and grows as matches are found.
    std::shared_ptr<Results> matches_;
};

}  // namespace varnel::catalogue
