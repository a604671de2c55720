// How far a row pattern gets on a page where it finds no row: when the site
// changes its markup, this says which piece of the markup moved.
#pragma once

#include "text/text.h"

namespace varnel::catalogue {

struct PatternReach {
    // The longest leading piece of the pattern that still matches somewhere on
    // the page (whole atoms: a character, an escape, a class or a group with
    // its repetition), and the rest of the pattern after it. rest is "" when
    // the whole pattern matches.
    Text matched;
    Text rest;
    // Where the first match of `matched` ends: a 1-based byte position in the
    // page text, and its line (1-based). Both 0 when not even the first atom
    // matches anywhere.
    int stop = 0;
    int line = 0;
    // Page text just before and after that place, cut at whole characters.
    Text before;
    Text after;
};

// Matches as the loaders do (case ignored, "." stops at a line feed). The page
// and every text of the result are code page 936. `context` is about how many
// bytes of page text to give on each side of the stop.
PatternReach patternReach(const Text& pattern, const Text& pageText, int context = 60);

}  // namespace varnel::catalogue
