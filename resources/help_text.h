// The one text of the help window; the README's "Using it" and the man page say the same.
// Lines end in '\n'. A heading line has no ": "; every other line is "what: what it does".
#pragma once

extern const char helpText[];
