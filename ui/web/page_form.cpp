// Writes what the page's markup takes from the window's form (see PageForm.h) for the face
// whose ascent, descent and units per em are given, when the page is built.

#include <cstdio>
#include <exception>
#include <string>

#include "PageForm.h"

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fputs("usage: page_form ASCENT DESCENT UNITS_PER_EM\n", stderr);
        return 2;
    }
    try {
        const durvanik::page::FaceUnits face{std::stoi(argv[1]), std::stoi(argv[2]),
                                             std::stoi(argv[3])};
        if (face.unitsPerEm <= 0) {
            std::fputs("page_form: a face has units per em\n", stderr);
            return 2;
        }
        std::fputs(durvanik::page::markupFigures(face).c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "page_form: %s\n", e.what());
        return 1;
    }
}
