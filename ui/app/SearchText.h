// Bounded byte search used by the grids' and text views' find commands.
#pragma once

// Offset of the first occurrence of `pattern` in `data` at or after `start` that ends within the
// smaller of `end` and `limit`; -1 when there is none or an argument is unusable (null data or
// pattern, empty pattern, negative start). A data byte of 0x80 or above never matches, so a search
// never reports a hit inside a multi-byte character. Without matchCase ASCII letters are folded.
int SearchText(const char* data, const char* pattern, int start, int end, int limit,
               bool matchCase);

// x rounded to three decimals, halves away from minus infinity.
double RoundTo3(double x);
