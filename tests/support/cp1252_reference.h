// Windows-1252 as the code page is published, written out by hand from its definition and not
// taken from the program's tables, so that the tests and the fuzz target check the code page
// against what it is rather than against itself. Bytes 0x00-0x7F are ASCII and 0xA0-0xFF are
// Latin-1 (each byte the character of the same value); 0x80-0x9F are the table below, where the
// five bytes the code page leaves undefined stand for the C1 control character of the same value.
#pragma once

namespace fenwold::test {

struct Cp1252Mapping {
  unsigned char byte;
  char16_t character;
};

// All 32 bytes 0x80-0x9F.
inline constexpr Cp1252Mapping kCp1252High[32] = {
    {0x80, 0x20AC},  // EURO SIGN
    {0x81, 0x0081},  // undefined: the C1 control of the same value
    {0x82, 0x201A},  // SINGLE LOW-9 QUOTATION MARK
    {0x83, 0x0192},  // LATIN SMALL LETTER F WITH HOOK
    {0x84, 0x201E},  // DOUBLE LOW-9 QUOTATION MARK
    {0x85, 0x2026},  // HORIZONTAL ELLIPSIS
    {0x86, 0x2020},  // DAGGER
    {0x87, 0x2021},  // DOUBLE DAGGER
    {0x88, 0x02C6},  // MODIFIER LETTER CIRCUMFLEX ACCENT
    {0x89, 0x2030},  // PER MILLE SIGN
    {0x8A, 0x0160},  // LATIN CAPITAL LETTER S WITH CARON
    {0x8B, 0x2039},  // SINGLE LEFT-POINTING ANGLE QUOTATION MARK
    {0x8C, 0x0152},  // LATIN CAPITAL LIGATURE OE
    {0x8D, 0x008D},  // undefined
    {0x8E, 0x017D},  // LATIN CAPITAL LETTER Z WITH CARON
    {0x8F, 0x008F},  // undefined
    {0x90, 0x0090},  // undefined
    {0x91, 0x2018},  // LEFT SINGLE QUOTATION MARK
    {0x92, 0x2019},  // RIGHT SINGLE QUOTATION MARK
    {0x93, 0x201C},  // LEFT DOUBLE QUOTATION MARK
    {0x94, 0x201D},  // RIGHT DOUBLE QUOTATION MARK
    {0x95, 0x2022},  // BULLET
    {0x96, 0x2013},  // EN DASH
    {0x97, 0x2014},  // EM DASH
    {0x98, 0x02DC},  // SMALL TILDE
    {0x99, 0x2122},  // TRADE MARK SIGN
    {0x9A, 0x0161},  // LATIN SMALL LETTER S WITH CARON
    {0x9B, 0x203A},  // SINGLE RIGHT-POINTING ANGLE QUOTATION MARK
    {0x9C, 0x0153},  // LATIN SMALL LIGATURE OE
    {0x9D, 0x009D},  // undefined
    {0x9E, 0x017E},  // LATIN SMALL LETTER Z WITH CARON
    {0x9F, 0x0178},  // LATIN CAPITAL LETTER Y WITH DIAERESIS
};

// A spot check of the other bytes, the upper half above all, where Latin-1 and the code page
// agree (and where ISO 8859-15, which puts the euro sign at 0xA4, does not).
inline constexpr Cp1252Mapping kCp1252Spots[] = {
    {0x01, 0x0001},  // a C0 control
    {0x0A, 0x000A},  // LINE FEED
    {0x0D, 0x000D},  // CARRIAGE RETURN
    {0x41, 0x0041},  // LATIN CAPITAL LETTER A
    {0x7F, 0x007F},  // DELETE
    {0xA0, 0x00A0},  // NO-BREAK SPACE
    {0xA4, 0x00A4},  // CURRENCY SIGN
    {0xA6, 0x00A6},  // BROKEN BAR
    {0xA8, 0x00A8},  // DIAERESIS
    {0xAD, 0x00AD},  // SOFT HYPHEN
    {0xB4, 0x00B4},  // ACUTE ACCENT
    {0xB8, 0x00B8},  // CEDILLA
    {0xBC, 0x00BC},  // VULGAR FRACTION ONE QUARTER
    {0xBD, 0x00BD},  // VULGAR FRACTION ONE HALF
    {0xBE, 0x00BE},  // VULGAR FRACTION THREE QUARTERS
    {0xC0, 0x00C0},  // LATIN CAPITAL LETTER A WITH GRAVE
    {0xD0, 0x00D0},  // LATIN CAPITAL LETTER ETH
    {0xD7, 0x00D7},  // MULTIPLICATION SIGN
    {0xDE, 0x00DE},  // LATIN CAPITAL LETTER THORN
    {0xDF, 0x00DF},  // LATIN SMALL LETTER SHARP S
    {0xE9, 0x00E9},  // LATIN SMALL LETTER E WITH ACUTE
    {0xF0, 0x00F0},  // LATIN SMALL LETTER ETH
    {0xF7, 0x00F7},  // DIVISION SIGN
    {0xFE, 0x00FE},  // LATIN SMALL LETTER THORN
    {0xFF, 0x00FF},  // LATIN SMALL LETTER Y WITH DIAERESIS
};

}  // namespace fenwold::test
