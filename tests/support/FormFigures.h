#pragma once

// The window's client area and controls by the scaling rule, written out as figures, for the
// heights of "0" that the fonts of the machines the tests run on give: every design number
// times the height over 13, to the nearest pixel. Every window's tests compare against these.

#include <array>
#include <optional>

namespace durvanik::testing {

struct Box
{
    int x;
    int y;
    int width;
    int height;
};

struct FormFigures
{
    int textHeight;
    int clientWidth;
    int clientHeight;
    // InputMemo, ConvertButton, OutputMemo.
    std::array<Box, 3> controls;
};

inline constexpr FormFigures kFormFigures[] = {
    {12, 288, 177, {{{7, 7, 274, 45}, {7, 59, 274, 23}, {7, 89, 274, 82}}}},
    {13, 312, 192, {{{8, 8, 297, 49}, {8, 64, 297, 25}, {8, 96, 297, 89}}}},
    {14, 336, 207, {{{9, 9, 320, 53}, {9, 69, 320, 27}, {9, 103, 320, 96}}}},
    {15, 360, 222, {{{9, 9, 343, 57}, {9, 74, 343, 29}, {9, 111, 343, 103}}}},
    {16, 384, 236, {{{10, 10, 366, 60}, {10, 79, 366, 31}, {10, 118, 366, 110}}}},
    {17, 408, 251, {{{10, 10, 388, 64}, {10, 84, 388, 33}, {10, 126, 388, 116}}}},
    {18, 432, 266, {{{11, 11, 411, 68}, {11, 89, 411, 35}, {11, 133, 411, 123}}}},
    {19, 456, 281, {{{12, 12, 434, 72}, {12, 94, 434, 37}, {12, 140, 434, 130}}}},
    {20, 480, 295, {{{12, 12, 457, 75}, {12, 98, 457, 38}, {12, 148, 457, 137}}}},
    {21, 504, 310, {{{13, 13, 480, 79}, {13, 103, 480, 40}, {13, 155, 480, 144}}}},
    {22, 528, 325, {{{14, 14, 503, 83}, {14, 108, 503, 42}, {14, 162, 503, 151}}}},
    {23, 552, 340, {{{14, 14, 525, 87}, {14, 113, 525, 44}, {14, 170, 525, 157}}}},
    {24, 576, 354, {{{15, 15, 548, 90}, {15, 118, 548, 46}, {15, 177, 548, 164}}}},
    {25, 600, 369, {{{15, 15, 571, 94}, {15, 123, 571, 48}, {15, 185, 571, 171}}}},
    {26, 624, 384, {{{16, 16, 594, 98}, {16, 128, 594, 50}, {16, 192, 594, 178}}}},
};

// The figures for a height of "0", where they are written out here.
inline std::optional<FormFigures> formFiguresFor(int textHeight)
{
    for (const FormFigures &figures : kFormFigures) {
        if (figures.textHeight == textHeight) {
            return figures;
        }
    }
    return std::nullopt;
}

} // namespace durvanik::testing
