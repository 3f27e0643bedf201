#pragma once
// Memory just allocated for a large text, made ready before the text is written into it. On
// the machine this program was measured on, the first touch of a small page cost many times a
// later one, and a large text comes in thousands of them.

#include <cstddef>

// Asks for the pages of [data, data + size) to be huge ones, which the system maps and clears
// hundreds of times fewer at a time; for a block of 4 MiB or more. Where none are free, or the
// system has none, they stay small.
void askForHugePages(void *data, std::size_t size);

// Maps the pages of [data, data + size) in one call, rather than one at a time as the text
// comes. Where the system cannot, they come as they are written.
void mapPages(void *data, std::size_t size);
