/*
 * Checks the text made from byte codes in three ways: against lines written out by hand, by
 * decoding it back with a separate decoder, and by comparing the streaming converter with the
 * one-piece conversion. A conversion of n codes is expected to have n + 4 lines: three that open
 * the block, one per code and one that closes it. The first code's line gives all eight cells, and
 * a later one names just the cells that differ from the code before, so much here concerns whether
 * that previous code is carried on or forgotten. Random inputs come from seeded generators passed
 * by reference from test to helper.
 */
#include "durvanik/Conversion.h"

#include "support/SourceDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using durvanik::asCodes;
using durvanik::ConvertText;
using durvanik::SourceText;
using durvanik::StreamConverter;

std::vector<std::string> linesOf(const durvanik::SourceText &source)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < source.lineCount(); ++i) {
        lines.emplace_back(source.line(i));
    }
    return lines;
}

// The distribution draws int because the standard does not allow it over 8-bit types; both ends, 0
// and 255, can come up. The generator is advanced in the caller, so successive calls give
// different codes.
std::vector<std::uint8_t> randomCodes(std::mt19937 &rng, std::size_t size)
{
    std::uniform_int_distribution<int> code(0, 255);
    std::vector<std::uint8_t> codes(size);
    for (auto &c : codes) {
        c = static_cast<std::uint8_t>(code(rng));
    }
    return codes;
}

// Feeds one converter piece by piece, each piece with a new buffer of the size bufferSize gives
// for it, and joins what was written.
std::string convertInPieces(std::span<const std::uint8_t> codes, std::mt19937 &rng)
{
    StreamConverter converter;
    std::string out;
    std::size_t pos = 0;
    while (pos < codes.size()) {
        // The upper bound is inclusive, so a piece may be empty or take all that is left. Empty
        // pieces don't advance pos; the loop ends once the draws have used up the codes.
        std::uniform_int_distribution<std::size_t> piece(0, codes.size() - pos);
        const auto input = codes.subspan(pos, piece(rng));
        std::string buffer(StreamConverter::bufferSize(input.size()), '\0');
        out.append(buffer.data(), converter.convert(input, buffer));
        pos += input.size();
    }
    // For an empty input the loop above never runs, so finish alone has to write the opening lines
    // as well as the closing one, within bufferSize(0).
    std::string buffer(StreamConverter::bufferSize(0), '\0');
    out.append(buffer.data(), converter.finish(buffer));
    return out;
}

// Cell k stands for the value 2^(8-k): 165 = 128 + 32 + 4 + 1 sets cells 1, 3, 6 and 8.
TEST(ByteToBits, CellOneIsTheMostSignificantBit)
{
    const struct
    {
        std::uint8_t code;
        durvanik::CellBits bits;
    } cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},   {1, {0, 0, 0, 0, 0, 0, 0, 1}},
        {65, {0, 1, 0, 0, 0, 0, 0, 1}},  {128, {1, 0, 0, 0, 0, 0, 0, 0}},
        {165, {1, 0, 1, 0, 0, 1, 0, 1}}, {255, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto &c : cases) {
        // Start from the opposite bits so that every cell has to be written.
        durvanik::CellBits bits;
        for (std::size_t i = 0; i < bits.size(); ++i) {
            bits[i] = !c.bits[i];
        }
        durvanik::ByteToBits(c.code, bits);
        EXPECT_EQ(bits, c.bits) << "code " << int(c.code);
    }
}

TEST(ConvertText, GivesTheDocumentedLines)
{
    const std::string A = "1<,2<.3<,4<,5<,6<,7<,8<.9<.";
    // In a first line a comma marks a 0 bit and a full stop a 1 bit, and "9<." ends it. Later
    // lines list the flipped cells: A to B is 65 xor 66 = 3, cells 7 and 8, hence "7<7", "8<8",
    // "9<.". A repeated code flips nothing and leaves "9<." alone.
    const struct
    {
        std::string input;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"A", {A}},
        {"AB", {A, "7<78<89<."}},
        {"xyz", {"1<,2<.3<.4<.5<.6<,7<,8<,9<.", "8<89<.", "7<78<89<."}},
        {"A\r\nB", {A, "2<25<56<69<.", "6<67<78<89<.", "2<25<59<."}},
        {std::string(1, '\0'), {"1<,2<,3<,4<,5<,6<,7<,8<,9<."}},
        {std::string(2, '\0'), {"1<,2<,3<,4<,5<,6<,7<,8<,9<.", "9<."}},
        {std::string("\xff\0", 2), {"1<.2<.3<.4<.5<.6<.7<.8<.9<.", "1<12<23<34<45<56<67<78<89<."}},
        {"\x80\x01", {"1<.2<,3<,4<,5<,6<,7<,8<,9<.", "1<18<89<."}},
        {"AA", {A, "9<."}},
        {"\n\n", {"1<,2<,3<,4<,5<.6<,7<.8<,9<.", "9<."}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> expected = {"{", "0<.", ""};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("}");

        const auto source = ConvertText(asCodes(c.input));
        EXPECT_EQ(linesOf(source), expected) << "input of " << c.input.size() << " codes";
        EXPECT_EQ(source.lineCount(), expected.size());
    }
}

TEST(ConvertText, EveryLineEndsInALineFeed)
{
    EXPECT_EQ(ConvertText(asCodes("AB")).text(),
              "{\n0<.\n\n1<,2<.3<,4<,5<,6<,7<,8<.9<.\n7<78<89<.\n}\n");
}

TEST(ConvertText, KeepsNoStateBetweenCalls)
{
    // Copied into a string of its own before the next conversion. If a previous code outlived its
    // call, the third conversion would start with a line of flips instead of all eight cells.
    const auto first = std::string(ConvertText(asCodes("AB")).text());
    (void)ConvertText(asCodes("\xff\x00\x7f"));
    EXPECT_EQ(ConvertText(asCodes("AB")).text(), first);
}

// What a view of a source has to measure: every character of the lines, and no other.
TEST(ConvertText, LinesHoldTheSourceCharactersAndNoOthers)
{
    std::vector<std::uint8_t> codes;
    // All 65,536 pairs go into one input of 131,072 codes, enough for each character to turn up.
    // The sets are compared for equality, so a listed character that never occurs fails as well as
    // an unlisted one that does.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            codes.insert(codes.end(), {std::uint8_t(a), std::uint8_t(b)});
        }
    }
    const std::string text = ConvertText(codes).text();
    std::set<char> expected(durvanik::kSourceCharacters.begin(), durvanik::kSourceCharacters.end());
    expected.insert('\n');
    EXPECT_EQ(std::set<char>(text.begin(), text.end()), expected);
}

// Every pair of codes covers every possible difference between a character and the one
// before it, for every first character.
TEST(ConvertText, DecodesBackForEveryPairOfCodes)
{
    // Each pair is a conversion of its own, so the first code takes the full form and the second
    // the form of differences.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::uint8_t codes[] = {static_cast<std::uint8_t>(a),
                                          static_cast<std::uint8_t>(b)};
            const auto decoded = durvanik::testing::decodeSource(ConvertText(codes).text());
            ASSERT_TRUE(decoded.ok()) << a << "," << b << ": " << decoded.error;
            ASSERT_EQ(decoded.codes, std::vector<std::uint8_t>(codes, codes + 2));
        }
    }
}

TEST(ConvertText, RandomInputsOfEveryLengthDecodeBack)
{
    std::mt19937 rng(20261215);
    for (std::size_t length = 0; length <= 3000; ++length) {
        const auto codes = randomCodes(rng, length);
        const auto source = ConvertText(codes);
        ASSERT_EQ(source.lineCount(), length + 4);

        const std::string text = source.text();
        const auto decoded = durvanik::testing::decodeSource(text);
        ASSERT_TRUE(decoded.ok()) << "length " << length << ": " << decoded.error;
        ASSERT_EQ(decoded.codes, codes) << "length " << length;
        // Counting line feeds in the text checks lineCount against what was really written, and
        // size() is then held to the same text.
        ASSERT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), length + 4);
        ASSERT_EQ(source.size(), text.size());
    }
}

// Lengths around the lines whose starts are noted (every 64th) and far past them, and around
// the pieces in which a copied input is taken (65,536 codes), in both forms of ConvertText.
TEST(SourceText, FindsLinesAndOffsetsByIndex)
{
    std::mt19937 rng(11);
    for (std::size_t length :
         {0, 1, 59, 60, 61, 62, 124, 125, 126, 189, 3000, 65536, 65537, 140000}) {
        const auto codes = randomCodes(rng, length);
        for (const SourceText &source :
             {ConvertText(std::span<const std::uint8_t>(codes)),
              ConvertText(durvanik::Codes(codes.begin(), codes.end()))}) {
            const auto lines = linesOf(source);
            std::size_t offset = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                ASSERT_EQ(source.lineStart(i), offset) << "length " << length << " line " << i;
                ASSERT_EQ(source.line(i), lines[i]) << "length " << length << " line " << i;
                for (std::size_t o = offset; o <= offset + lines[i].size(); ++o) {
                    ASSERT_EQ(source.lineOfOffset(o), i) << "length " << length << " offset " << o;
                }
                offset += lines[i].size() + 1;
            }
            // One past the end is a valid question both ways: the index after the last line maps
            // to the text's size, and that size maps back to the index.
            EXPECT_EQ(source.lineStart(lines.size()), source.size());
            EXPECT_EQ(source.lineOfOffset(source.size()), lines.size());
        }
    }
    const durvanik::SourceText empty;
    EXPECT_EQ(empty.lineStart(0), 0U);
    EXPECT_EQ(empty.lineOfOffset(0), 0U);
}

// Any range of the text, written out, is that range of the lines joined with their line
// feeds: ranges that begin and end inside lines, at line breaks, at the noted lines and across
// many of them, up to runs of thousands of lines. Every bit flips in the all-flip input, so its
// lines are the longest, and in the no-flip input they are the shortest; the output buffer is
// exactly as large as the range, so that a sanitizer build sees any byte written past it.
TEST(SourceText, WritesAnyRangeAsItsLinesJoined)
{
    std::mt19937 rng(16);
    std::vector<std::vector<std::uint8_t>> inputs;
    for (std::size_t length : {0, 1, 2, 7, 8, 60, 61, 62, 68, 69, 125, 126, 1000, 4093, 80000}) {
        inputs.push_back(randomCodes(rng, length));
        std::vector<std::uint8_t> flips(length);
        for (std::size_t i = 0; i < length; ++i) {
            flips[i] = i % 2 == 0 ? 0x00 : 0xff;
        }
        inputs.push_back(flips);
        inputs.emplace_back(length, std::uint8_t('a'));
    }
    for (const auto &codes : inputs) {
        const auto source = ConvertText(codes);
        std::string joined;
        for (const std::string &line : linesOf(source)) {
            joined += line + '\n';
        }
        ASSERT_EQ(source.size(), joined.size()) << codes.size() << " codes";
        for (std::size_t o = 0; o < joined.size(); o += 7) {
            ASSERT_EQ(source.at(o), joined[o]) << codes.size() << " codes, offset " << o;
        }
        // Offsets reach 3 past the end, so ranges that stick out or lie wholly outside are drawn
        // too. An empty input's text has 9 characters: [8, 12) must give the last line feed alone,
        // and write must return 1.
        std::uniform_int_distribution<std::size_t> offset(0, joined.size() + 3);
        for (int round = 0; round < 300; ++round) {
            std::size_t start = offset(rng);
            std::size_t end = offset(rng);
            if (start > end) {
                std::swap(start, end);
            }
            // substr clips a count that is too long but throws for a start beyond the end, hence
            // the test of start first. When nothing is expected, out is empty and its data() may
            // be null.
            const std::string expected =
                start < joined.size() ? joined.substr(start, end - start) : std::string();
            std::vector<char> out(expected.size());
            ASSERT_EQ(source.write(start, end, out.data()), expected.size());
            ASSERT_EQ(std::string(out.begin(), out.end()), expected)
                << codes.size() << " codes, [" << start << ", " << end << ")";
            ASSERT_EQ(source.text(start, end), expected);
        }
    }
}

TEST(StreamConverter, PiecesCutAnywhereGiveTheOnePieceResult)
{
    std::mt19937 rng(7);
    for (std::size_t length : {0, 1, 2, 3, 17, 1000, 5000}) {
        const auto codes = randomCodes(rng, length);
        const std::string whole(ConvertText(codes).text());
        for (int round = 0; round < 20; ++round) {
            ASSERT_EQ(convertInPieces(codes, rng), whole) << "length " << length;
        }
    }
}

TEST(StreamConverter, StartsAfreshAfterFinish)
{
    // One buffer serves both conversions, and the first one's output is dropped. Were its last
    // code, 0xfe, still remembered, A would come out as the flips "1<13<34<45<56<67<78<89<."
    // instead of its full line.
    StreamConverter converter;
    std::string buffer(StreamConverter::bufferSize(2), '\0');
    (void)converter.convert(asCodes("\xff\xfe"), buffer);
    (void)converter.finish(buffer);

    std::string second;
    second.append(buffer.data(), converter.convert(asCodes("A"), buffer));
    second.append(buffer.data(), converter.finish(buffer));
    EXPECT_EQ(second, ConvertText(asCodes("A")).text());
}

TEST(StreamConverter, ChecksTheRoomItNeeds)
{
    // Every bit flips between neighbours, so every line is as long as a line can be.
    std::vector<std::uint8_t> codes(100);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        codes[i] = i % 2 == 0 ? 0x00 : 0xff;
    }
    StreamConverter converter;
    const std::span<const std::uint8_t> all(codes);
    std::string out;
    // Pieces of 1, 60 and 39 codes: the first also brings the opening lines, the others continue
    // from a remembered code.
    for (const auto piece : {all.first(1), all.subspan(1, 60), all.subspan(61)}) {
        // Exactly the room asked for, so that a sanitizer build sees any write past it.
        std::vector<char> tooSmall(converter.roomFor(piece.size()) - 1, '#');
        EXPECT_THROW((void)converter.convert(piece, tooSmall), std::length_error);
        // The refusal must come before anything is written, so the filler is untouched. It must
        // also leave the converter's state as it was, because the same piece is converted next and
        // the joined result is compared at the end.
        EXPECT_EQ(std::count(tooSmall.begin(), tooSmall.end(), '#'),
                  std::ptrdiff_t(tooSmall.size()));
        std::vector<char> exact(converter.roomFor(piece.size()));
        EXPECT_LE(exact.size(), StreamConverter::bufferSize(piece.size()));
        out.append(exact.data(), converter.convert(piece, exact));
    }
    // The closing needs room too, and a refused finish must not end the conversion: the second
    // call still has to write it.
    std::vector<char> exact(converter.roomFor(0));
    EXPECT_THROW((void)converter.finish(std::span(exact).first(exact.size() - 1)),
                 std::length_error);
    out.append(exact.data(), converter.finish(exact));
    EXPECT_EQ(out, ConvertText(codes).text());
}

} // namespace
