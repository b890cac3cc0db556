// Binary block-form results: byte order, AC magnitudes, rows across blocks, long names, headers
// over several blocks and damaged files. Fixtures are built block by block in the layout read.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wfm/WfmTestUtil.h"
#include "wfm/tr0/TTr0Reader.h"

using namespace ORV;

namespace {

// Builds result files in memory as header and value blocks, writes them to a temporary directory
// and compares what TTr0Reader makes of them. HeaderText supplies the fixed-width text for
// HeaderBlock, and ValueBlock takes the rows as floats, the axis value first and then the columns.
// The flag big must be set before the first block, because each word is put into its byte order as
// it is appended. Damaged files come from the same builder, with wrong counts, cut bytes or values
// that are not finite.
struct Tr0Builder {
    bool big = false;
    std::string bytes;

    // Shifts pick the bytes, so the result does not depend on the machine's own order: 4 becomes
    // 04 00 00 00, or 00 00 00 04 when big is set.
    void Word(uint32_t w)
    {
        unsigned char b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = big ? (unsigned char)(w >> (24 - 8 * i)) : (unsigned char)(w >> (8 * i));
        bytes.append(reinterpret_cast<char*>(b), 4);
    }
    // A block of count units of unitBytes; data must be count * unitBytes long.
    void Block(const std::string& data, uint32_t count, int32_t countWord)
    {
        // Four words go before the data: 4, the count, 4 and the length in bytes; the length is
        // repeated behind the data. The count word is written as passed and not checked against
        // the data, which lets a test declare more units than there are.
        Word(4);
        Word(uint32_t(countWord));
        Word(4);
        Word(uint32_t(data.size()));
        bytes += data;
        Word(uint32_t(data.size()));
        (void)count;
    }
    void HeaderBlock(std::string text)
    {
        // Header blocks are counted in units of 8 characters, so the text is filled up first: 20
        // characters become 24 and the count is 3.
        while (text.size() % 8)
            text += ' ';
        Block(text, uint32_t(text.size() / 8), int32_t(text.size() / 8));
    }
    void ValueBlock(const std::vector<float>& v)
    {
        std::string d;
        for (float f : v) {
            uint32_t w;
            // Copies the bit pattern of the float, which is then split into bytes like any other
            // word.
            std::memcpy(&w, &f, 4);
            unsigned char b[4];
            for (int i = 0; i < 4; ++i)
                b[i] = big ? (unsigned char)(w >> (24 - 8 * i)) : (unsigned char)(w >> (8 * i));
            d.append(reinterpret_cast<char*>(b), 4);
        }
        // Value blocks are counted in floats of 4 bytes, unlike the 8-byte units of a header
        // block.
        Block(d, uint32_t(v.size()), int32_t(v.size()));
    }
};

// Also cuts: a text longer than width loses its end.
std::string Field(const std::string& s, std::size_t width)
{
    std::string t = s;
    t.resize(width, ' ');
    return t;
}

// Header text: counts, filler to 264, axis type, result types, names (16-character fields).
std::string HeaderText(int a, int b, int axisType, const std::vector<int>& types,
                       const std::vector<std::string>& nameFields)
{
    // Two fields of four characters. The width is only a minimum, so a count above 9999 would push
    // everything behind it out of place.
    char counts[16];
    std::snprintf(counts, sizeof counts, "%4d%4d", a, b);
    std::string t = counts;
    // 8 + 256 = 264 characters come before the axis type. The result types start at 272, 8
    // characters each, and the names follow directly: with two types they start at 288.
    t += std::string(256, ' ');
    t += Field(std::to_string(axisType), 8);
    for (int ty : types)
        t += Field(std::to_string(ty), 8);
    // Names are added as they come, so the caller has to pass each one in whole fields of 16
    // characters.
    for (const std::string& n : nameFields)
        t += n;
    return t;
}

std::string Name16(const std::string& s)
{
    return Field(s, 16);
}

}  // namespace

TEST(Tr0Reader, TransientInBothByteOrders)
{
    for (bool big : {false, true}) {
        Tr0Builder b;
        b.big = big;
        // The two counts together include the axis: 2 + 1 - 1 = 2 result columns, matching the two
        // types and the two names behind TIME.
        b.HeaderBlock(HeaderText(2, 1, 1, {1, 1}, {Name16("TIME"), Name16("v(out)"), Name16("v(in)")}));
        // Three rows of axis, v(out) and v(in), then the closing marker 1e30, which must not count
        // as a row.
        b.ValueBlock({0.0f, 1.0f, 2.0f, 1e-9f, 1.5f, 2.5f, 2e-9f, -1.0f, 0.125f, 1e30f});
        wfmtest::TempDir dir;
        TTr0Reader r(nullptr);
        ASSERT_TRUE(r.Read(dir.Write("t.tr0", b.bytes))) << big;
        EXPECT_EQ(big, r.IsBigEndian());
        ASSERT_EQ(3, r.PointCount());
        ASSERT_EQ((std::vector<std::string>{"v(out)", "v(in)"}), r.ColumnNames());
        // The axis name keeps its padding blanks, while the column names come back without them.
        EXPECT_EQ(Name16("TIME"), r.XName());
        // The file holds floats, so the expected value is the float widened to double; the double
        // 1e-9 would not be equal.
        EXPECT_EQ(double(1e-9f), r.XData()[1]);
        EXPECT_EQ(1.5, r.Data(0)[1]);
        EXPECT_EQ(0.125, r.Data(1)[2]);
        // the closing marker stands in the extra entry
        EXPECT_EQ(double(1e30f), r.XData()[3]);
        // Compares pointers: column -1 is the axis array itself, and a column index past the end
        // gives null.
        EXPECT_EQ(r.XData(), r.Data(-1));
        EXPECT_EQ(nullptr, r.Data(5));
    }
}

TEST(Tr0Reader, ByteOrderFromTheHeadWordWhenTheCountHasAZeroByte)
{
    // 256 header units: the count word's first byte is 0 in little-endian order too
    std::string text = HeaderText(1, 1, 1, {1}, {Name16("TIME"), Name16("v(a)")});
    // 256 is 0x100 and is stored as 00 01 00 00, so a zero first byte in the count does not prove
    // big-endian order; only the leading word 4 settles it.
    text.resize(256 * 8, ' ');
    Tr0Builder b;
    b.HeaderBlock(text);
    // There is no closing marker here, so the rows have to end with the data: four values make two
    // rows of two.
    b.ValueBlock({1.0f, 2.0f, 3.0f, 4.0f});
    wfmtest::TempDir dir;
    TTr0Reader r(nullptr);
    ASSERT_TRUE(r.Read(dir.Write("z.tr0", b.bytes)));
    EXPECT_FALSE(r.IsBigEndian());
    ASSERT_EQ(2, r.PointCount());
    EXPECT_EQ(4.0, r.Data(0)[1]);
}

TEST(Tr0Reader, AcMagnitudesAndRowsAcrossBlocks)
{
    Tr0Builder b;
    b.HeaderBlock(HeaderText(2, 1, 2, {1, 3}, {Name16("HERTZ"), Name16("v(c)"), Name16("v(r)")}));
    // row 2's complex value is split: real part ends block one, imaginary part starts block two
    b.ValueBlock({1e6f, 3.0f, 4.0f, 7.0f, 2e6f, 6.0f});
    // Each row takes four floats: the axis, two for the complex v(c) and one for v(r). Row 1 gives
    // the magnitude of (3, 4), which is 5, and row 2 that of (6, 8), which is 10, with 8 coming
    // from this block.
    b.ValueBlock({8.0f, -1.0f, 1e30f});
    wfmtest::TempDir dir;
    TTr0Reader r(nullptr);
    ASSERT_TRUE(r.Read(dir.Write("a.ac0", b.bytes)));
    EXPECT_EQ((std::vector<bool>{true, false}), r.ComplexFlags());
    ASSERT_EQ(2, r.PointCount());
    EXPECT_EQ(5.0, r.Data(0)[0]);
    EXPECT_EQ(7.0, r.Data(1)[0]);
    EXPECT_EQ(10.0, r.Data(0)[1]);
    EXPECT_EQ(-1.0, r.Data(1)[1]);
    EXPECT_EQ(2e6, r.XData()[1]);
    // a magnitude is taken in double: 3e38 and 2e38, whose squares overflow a float, give 3.6e38
    Tr0Builder big;
    big.HeaderBlock(HeaderText(2, 1, 2, {1, 3}, {Name16("HERTZ"), Name16("v(c)"), Name16("v(r)")}));
    big.ValueBlock({1e6f, 3e38f, 2e38f, 7.0f, 1e30f});
    // The same reader is used again, so the second file has to replace the results of the first.
    ASSERT_TRUE(r.Read(dir.Write("b.ac0", big.bytes))) << r.Refusal();
    // The sum is near 3.6e38, where neighbouring doubles lie about 7.6e22 apart, so 1e24 allows
    // only a few rounding steps.
    EXPECT_NEAR(r.Data(0)[0], std::hypot(double(3e38f), double(2e38f)), 1e24);
}

TEST(Tr0Reader, LongNamesAndHeadersOverTwoBlocks)
{
    const std::string longName = "v(xbuffer.out123)";  // 17 characters: two fields
    // This text is 264 + 8 + 2 * 8 + 2 * 16 = 320 characters, exactly 40 units. No blanks are
    // added at its end, where they would fall into the middle of the long name.
    std::string first = HeaderText(1, 2, 1, {1, 1}, {Name16("TIME"), longName.substr(0, 16)});
    Tr0Builder b;
    b.HeaderBlock(first);  // padded with blanks to a whole unit
    // the name's second field and the last name follow in a further header block
    b.HeaderBlock(Field(longName.substr(16), 16) + Name16("i(vdd)"));
    b.ValueBlock({0.0f, 1.0f, 2.0f});
    wfmtest::TempDir dir;
    TTr0Reader r(nullptr);
    ASSERT_TRUE(r.Read(dir.Write("l.tr0", b.bytes)));
    ASSERT_EQ((std::vector<std::string>{longName, "i(vdd)"}), r.ColumnNames());
    ASSERT_EQ(1, r.PointCount());
    EXPECT_EQ(2.0, r.Data(1)[0]);
}

TEST(Tr0Reader, DamagedFilesAreRefusedWithTheirCause)
{
    const std::string good = HeaderText(1, 1, 1, {1}, {Name16("TIME"), Name16("v(a)")});
    struct Case {
        const char* what;
        std::string bytes;
        std::string refusal;  // after "<file>: "
    };
    std::vector<Case> cases;
    {
        Tr0Builder b;
        b.HeaderBlock(good);
        // A row needs the axis and one column, so a single value completes none.
        b.ValueBlock({1.0f});
        cases.push_back({"no complete row", b.bytes, "the values hold 0 complete rows of 2 values"});
    }
    {
        Tr0Builder b;
        b.HeaderBlock(HeaderText(0, 1, 1, {}, {Name16("TIME")}));
        b.ValueBlock({1.0f, 2.0f});
        cases.push_back({"no result variable", b.bytes,
                         "the header's variable counts \"   0\" and \"   1\" give 0 variables besides the axis, not 1 "
                         "to 100000"});
    }
    {
        Tr0Builder b;
        b.HeaderBlock(good);
        // 100000 floats would need 400000 bytes, but the block holds 8.
        b.Block(std::string(8, '\0'), 2, 100000);  // count word beyond the file
        cases.push_back({"oversized count", b.bytes, "a block of values does not fit the file"});
    }
    {
        Tr0Builder b;
        b.HeaderBlock(good);
        // A negative count must be refused as well, not taken for a small or a huge unsigned one.
        b.Block(std::string(8, '\0'), 2, -5);
        cases.push_back({"negative count", b.bytes, "a block of values does not fit the file"});
    }
    {
        Tr0Builder b;
        b.HeaderBlock(good);
        b.ValueBlock({1.0f, 2.0f, 3.0f, 4.0f});
        // Six bytes remove the closing length word and half of the last float, so the data itself
        // is short.
        b.bytes.resize(b.bytes.size() - 6);
        cases.push_back({"cut short", b.bytes, "a block of values does not fit the file"});
    }
    {
        Tr0Builder b;
        // Replaces just the first count and keeps the length, so all later fields stay in place.
        b.HeaderBlock("xx  " + good.substr(4));
        b.ValueBlock({1.0f, 2.0f});
        cases.push_back({"counts not numbers", b.bytes,
                         "the header's variable counts \"xx  \" and \"   1\" are not counts of four digits"});
    }
    {
        Tr0Builder b;
        // 9000 + 9000 - 1 = 17999 is within the limit of 100000, so it is the length of the header
        // that has to refuse this file.
        b.HeaderBlock(HeaderText(9000, 9000, 1, {}, {Name16("TIME")}));
        cases.push_back({"names beyond the header", b.bytes,
                         "the header ends inside the types or names of its 17999 variables"});
    }
    // a simulator's NaN or infinity is refused, named by its column and row
    {
        Tr0Builder b;
        b.HeaderBlock(good);
        // The second pair is row 2, as the message counts rows from 1.
        b.ValueBlock({0.0f, 1.0f, 1e-9f, std::nanf(""), 1e30f});
        cases.push_back({"NaN in a column", b.bytes, "the value of v(a) at row 2 is not a finite number (nan)"});
    }
    {
        Tr0Builder b;
        b.HeaderBlock(good);
        b.ValueBlock({0.0f, 1.0f, HUGE_VALF, 2.0f, 1e30f});
        cases.push_back({"an infinite axis value", b.bytes, "the value of the axis at row 2 is not a finite number (inf)"});
    }
    // The length is passed because the zero bytes would otherwise end the string after one
    // character.
    cases.push_back({"tiny file", std::string("\4\0\0\0", 4), "the file's 4 bytes hold no header block"});
    wfmtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTr0Reader r(nullptr);
        const std::string path = dir.Write("d.tr0", c.bytes);
        EXPECT_FALSE(r.Read(path));
        EXPECT_EQ(r.Refusal(), path + ": " + c.refusal);
        // A refused file must leave no points and no columns, even where some blocks before the
        // damage were good.
        EXPECT_EQ(0, r.PointCount());
        EXPECT_EQ(0, r.ItemCount());
    }
    TTr0Reader missing(nullptr);
    EXPECT_FALSE(missing.Read(dir.File("missing.tr0")));
    EXPECT_EQ(missing.Refusal(), dir.File("missing.tr0") + ": the file does not read");
}
