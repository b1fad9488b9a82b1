/*
 * Checks how a title is taken from the bytes of music and picture files, at two levels. The
 * table-driven cases pass an extension and a byte image built in memory to TitleFromBytes, whose
 * rule for that extension fixes where the title starts, what ends it and whether blanks are
 * trimmed. The ReadTitle cases write such images to a test machine and find them through drive,
 * directory and name fields, which adds the size limit and the file system failures. Both levels
 * build their bytes with Image and share kEmptyNames for the longest meta-event scan.
 */
#include "catalogue/title_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::Sjis;
using namespace std::string_literals;

// A file image of `size` bytes of filler with the given pieces written at their offsets. The
// filler '.' is none of the bytes that any rule stops at.
std::string Image(std::vector<std::pair<std::size_t, std::string>> pieces, std::size_t size = 256,
                  char filler = '.') {
  std::string bytes(size, filler);
  for (const auto& [offset, text] : pieces) {
    // A piece that ends past `size` grows the image instead of being cut, so `size` is exact only
    // while the pieces fit: "abc" at offset 10 in an image of 5 gives 13 bytes.
    if (bytes.size() < offset + text.size()) bytes.resize(offset + text.size(), filler);
    // Pieces are written in list order, so where two overlap the later one wins. Exactly as many
    // bytes are replaced as are written, which leaves all other offsets alone.
    bytes.replace(offset, text.size(), text);
  }
  return bytes;
}

// The view carries its own length, so a piece that contains NUL bytes is repeated whole.
// kEmptyNames depends on that.
std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// One row of the tables: `bytes`, read by the rule for `extension`, must give exactly `title`.
// Both are std::string because NUL can be part of them; a literal that holds a NUL needs the s
// suffix, or it would end at the first one.
struct TitleCase {
  const char* what;
  // A dot and three characters, padded with a blank as in ".PI ". One NoRule row leaves the blank
  // out to show that it matters.
  std::string extension;
  std::string bytes;
  std::string title;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the description of a
// failing row; without it the row would be printed as raw object bytes.
void PrintTo(const TitleCase& c, std::ostream* out) {
  *out << c.what;
}

class TitleFromBytesTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleFromBytesTest, TakesTheTitleOfItsRule) {
  const TitleCase& c = GetParam();
  // The comparison covers the length as well as the content, so a lost NUL or a blank too many
  // fails the row.
  EXPECT_EQ(TitleFromBytes(c.extension, c.bytes), c.title);
}

// The rows differ in what ends the title. An end byte may be kept, like the NUL of RCP or the FFh
// of RMI, or left out, like the NUL of MM2. Where the text is longer than its field, the expected
// length shows the limit: in the first SEQ row 8 characters and 56 blanks fill the 64 bytes, the X
// behind them is not read, and trimming leaves "Seq song". R36 also takes 64 bytes but keeps its
// blanks.
INSTANTIATE_TEST_SUITE_P(
    FixedOffsets, TitleFromBytesTest,
    ::testing::Values(
        TitleCase{"MCP takes 30 bytes from offset 2", ".MCP",
                  Image({{2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"}}),
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
        TitleCase{"RCP keeps the first NUL and stops there", ".RCP",
                  Image({{32, "ABC\0DEF\0GHI"s}}), "ABC\0"s},
        TitleCase{"R36 without NUL takes all 64 bytes", ".R36",
                  Image({{32, "Song" + std::string(60, ' ') + "XYZ"}}),
                  "Song" + std::string(60, ' ')},
        TitleCase{"G36 with NUL first gives the NUL alone", ".G36", Image({{32, "\0Song"s}}),
                  "\0"s},
        TitleCase{"MM2 NUL at 24 gives nothing", ".MM2", Image({{24, "\0Song"s}}), ""},
        TitleCase{"MM2 stops before the NUL", ".MM2", Image({{24, "Song\0more"s}}), "Song"},
        TitleCase{"MM2 takes at most 40 bytes", ".MM2", Image({{24, std::string(50, 'm')}}),
                  std::string(40, 'm')},
        TitleCase{"SEQ takes 64 bytes from offset 3, trailing blanks removed", ".SEQ",
                  Image({{3, "Seq song" + std::string(56, ' ') + "X"}}), "Seq song"},
        TitleCase{"SEQ keeps inner blanks and a trailing non-blank", ".SEQ",
                  Image({{3, "A  B" + std::string(59, ' ') + "Z"}}),
                  "A  B" + std::string(59, ' ') + "Z"},
        TitleCase{"RMI keeps the first FFh", ".RMI", Image({{33, "Riff\xFFtail"}}), "Riff\xFF"},
        TitleCase{"RMI without FFh takes 65 bytes", ".RMI", Image({{33, std::string(70, 'r')}}),
                  std::string(65, 'r')},
        TitleCase{"RMI FFh as the 65th byte is kept", ".RMI",
                  Image({{33, std::string(64, 'r') + "\xFF"}}), std::string(64, 'r') + "\xFF"}),
    test::NameOfRow());

// The byte at offset 17 picks the rule. With "2", 3 letters and 45 blanks fill the 48 bytes from
// offset 24, so the X at offset 72 stays out. With "5" a NUL ends the title and is kept together
// with the blanks before it; blanks are trimmed only when there is no NUL. The version 3 row has
// text at both offsets, so its empty result means that neither is used.
INSTANTIATE_TEST_SUITE_P(
    Versions, TitleFromBytesTest,
    ::testing::Values(TitleCase{"SSW version 2: 48 bytes from 24, trimmed", ".SSW",
                                Image({{17, "2"}, {24, "Two" + std::string(45, ' ') + "X"}}),
                                "Two"},
                      TitleCase{"SSW version 5: through the NUL from 39", ".SSW",
                                Image({{17, "5"}, {39, "Five  \0rest"s}}), "Five  \0"s},
                      TitleCase{"SSW version 5 without NUL: 64 bytes, trimmed", ".SSW",
                                Image({{17, "5"}, {39, "Five" + std::string(70, ' ')}}), "Five"},
                      TitleCase{"SSW version 3 has no title", ".SSW",
                                Image({{17, "3"}, {24, "Three\0"s}, {39, "Three\0"s}}), ""}),
    test::NameOfRow());

// The first non-blank byte from offset 24 decides how the item ends. A quote makes it run to the
// next quote, over commas and line ends; otherwise a comma, CR LF or a lone LF ends it. 1Ah ends
// both kinds. Trailing blanks go only from an unquoted item. The last row does without Image,
// because the default filler behind "tail" would become part of the item.
INSTANTIATE_TEST_SUITE_P(
    TextItems, TitleFromBytesTest,
    ::testing::Values(TitleCase{"SNG unquoted: leading and trailing blanks dropped, comma ends",
                                ".SNG", Image({{24, "   My Song   ,Other\r\n"}}), "My Song"},
                      TitleCase{"SNG quoted: comma and blanks inside stay, quotes go", ".SNG",
                                Image({{24, "  \"A, B \" tail,x\r\n"}}), "A, B "},
                      TitleCase{"SNG CR LF ends an unquoted item", ".SNG",
                                Image({{24, "Title\r\nNext"}}), "Title"},
                      TitleCase{"SNG a lone LF ends an unquoted item", ".SNG",
                                Image({{24, "Title\nNext"}}), "Title"},
                      TitleCase{"SNG 1Ah ends the file", ".SNG", Image({{24, "Ti\x1Atle,"}}), "Ti"},
                      TitleCase{"SNG a quoted item runs over line ends to its quote", ".SNG",
                                Image({{24, "\"One\r\nTwo\",x"}}), "One\r\nTwo"},
                      TitleCase{"SNG a quoted item without its quote ends at 1Ah", ".SNG",
                                Image({{24, "\"Open\x1A\"x\""}}), "Open"},
                      TitleCase{"SNG empty line gives nothing", ".SNG",
                                Image({{24, "  \r\nTitle"}}), ""},
                      TitleCase{"SNG item longer than a title field is kept whole", ".SNG",
                                Image({{24, std::string(100, 's') + ","}}), std::string(100, 's')},
                      TitleCase{"SNG item that runs to the end of the bytes", ".SNG",
                                std::string(24, '.') + "  tail", "tail"}),
    test::NameOfRow());

// MAG and HG turn each line-end byte into one blank, so CR LF leaves two. A PI comment runs from
// offset 2 to 1Ah; the four characters after a later 04h or 08h byte replace its first User, or
// stand alone without a comment. After 199 letters the 1Ah at offset 201 still counts, after 200
// the one at 202 does not. 8Bh is a Shift_JIS lead byte and takes the U of User with it. The
// literals are split so that "ABCD" is not read as part of the hex escape before it.
INSTANTIATE_TEST_SUITE_P(
    PictureComments, TitleFromBytesTest,
    ::testing::Values(TitleCase{"MAG: from 8, line ends as blanks, stops before 1Ah", ".MAG",
                                Image({{8, "Line1\r\nLine2\x1Ahidden"}}), "Line1  Line2"},
                      TitleCase{"MAG: at most 64 bytes", ".MAG", Image({{8, std::string(70, 'c')}}),
                                std::string(64, 'c')},
                      TitleCase{"HG: from 7", ".HG ", Image({{7, "Hg\ncomment\x1A"}}),
                                "Hg comment"},
                      TitleCase{"PI: User becomes the machine code", ".PI ",
                                Image({{2,
                                        "by User\x1A\0\x04"s
                                        "ABCD"}}),
                                "by ABCD"},
                      TitleCase{"PI: 1Ah at offset 2 gives the machine code", ".PI ",
                                Image({{2,
                                        "\x1A\0\x08"s
                                        "X68K"}}),
                                "X68K"},
                      TitleCase{"PI: a comment without User stays", ".PI ",
                                Image({{2,
                                        "Sunset\x1A\0\x04"s
                                        "PC98"}}),
                                "Sunset"},
                      TitleCase{"PI: only the first User, case-sensitive", ".PI ",
                                Image({{2,
                                        "user User User\x1A\0\x04"s
                                        "PC98"}}),
                                "user PC98 User"},
                      TitleCase{"PI: CR ends the comment", ".PI ",
                                Image({{2,
                                        "Line\rmore\x1A\0\x04"s
                                        "MAC1"}}),
                                "Line"},
                      TitleCase{"PI: a comment of 199 bytes", ".PI ",
                                Image({{2, std::string(199, 'a') + "\x1A\x04"
                                                                   "ABCD"}}),
                                std::string(199, 'a')},
                      TitleCase{"PI: no end within 199 bytes gives the machine code alone", ".PI ",
                                Image({{2, std::string(200, 'a') + "\x1A\x04"
                                                                   "ABCD"}}),
                                "ABCD"},
                      TitleCase{"PI: machine code byte at the last searched offset", ".PI ",
                                Image({{2, "\x1A"},
                                       {301,
                                        "\x04"
                                        "WXYZ"}},
                                      400),
                                "WXYZ"},
                      TitleCase{"PI: machine code byte beyond the search gives nothing", ".PI ",
                                Image({{2, "\x1A"},
                                       {302,
                                        "\x04"
                                        "WXYZ"}},
                                      400),
                                ""},
                      TitleCase{"PI: machine code cut by the end of the bytes", ".PI ",
                                Image({{2, "by User\x1A"},
                                       {248,
                                        "\x04"
                                        "W"}},
                                      250),
                                "by W"},
                      TitleCase{"PI: User inside a double-byte character stays", ".PI ",
                                Image({{2,
                                        "\x8BUser\x1A\x04"
                                        "ABCD"}}),
                                "\x8BUser"}),
    test::NameOfRow());

// Each step of the scan consumes "FF 03 00" (a name of length 0); 198 of them bring the scan to
// its last step at offset 594.
const std::string kEmptyNames = Repeat("\xFF\x03\x00"s, 198);

// Over zero bytes the scan moves one byte a step, so offset 198 is step 199, the last one. In the
// worst case 198 empty names take 594 bytes, and 3 bytes of event header and 255 of text end at
// 594 + 3 + 255 = 852. Only 64 bytes of that text become the title. An event with no text behind
// its length gives "?", but one whose text is cut short gives what is there: 16 bytes are
// announced and "abc" comes back.
INSTANTIATE_TEST_SUITE_P(
    MetaEvents, TitleFromBytesTest,
    ::testing::Values(
        TitleCase{
            "MID: the first sequence name", ".MID",
            Image({{0, "MThd\0\0\0\x06\0\x01\0\x01\0\x60MTrk\0\0\0\x20\0\xFF\x03\x05IntroX"s}}, 256,
                  '\0'),
            "Intro"},
        TitleCase{"MID: a name of length 0 is passed over for the next text", ".MID",
                  Image({{10, "\xFF\x03\x00\x00\xFF\x01\x04TextMore"s}}, 256, '\0'), "Text"},
        TitleCase{"STD: a marker counts", ".STD",
                  Image({{5,
                          "\xFF\x06\x03"
                          "Cue"}},
                        256, '\0'),
                  "Cue"},
        TitleCase{"MFF: copyright and tempo events are not titles", ".MFF",
                  Image({{0, "\xFF\x02\x02(c\xFF\x51\x03\x07\xA1\x20\xFF\x01\x02Ok"s}}, 256, '\0'),
                  "Ok"},
        TitleCase{"KAR: a karaoke file reads as any Standard MIDI file", ".KAR",
                  Image({{0, "\xFF\x03\x04Song"s}}, 256, '\0'), "Song"},
        TitleCase{"MID: no event at all gives ?", ".MID", std::string(600, '\0'), "?"},
        TitleCase{"MID: an event at step 199 is found", ".MID",
                  Image({{198,
                          "\xFF\x03\x03"
                          "abc"}},
                        600, '\0'),
                  "abc"},
        TitleCase{"MID: an event at step 200 is not", ".MID",
                  Image({{199,
                          "\xFF\x03\x03"
                          "abc"}},
                        600, '\0'),
                  "?"},
        TitleCase{"MID: a text is cut to 64 bytes", ".MID",
                  Image({{0, "\xFF\x01\x50" + std::string(80, 't')}}, 256, '\0'),
                  std::string(64, 't')},
        TitleCase{"MID: the worst case ends at byte 852", ".MID",
                  kEmptyNames + "\xFF\x03\xFF" + std::string(254, 'w') + "W", std::string(64, 'w')},
        TitleCase{"MID: a text that runs past the end gives what there is", ".MID",
                  "\0\0\xFF\x03\x10"
                  "abc"s,
                  "abc"},
        TitleCase{"MID: a length byte with nothing after it gives ?", ".MID", "\0\xFF\x03\x10"s,
                  "?"},
        TitleCase{"MID: a status byte at the very end gives ?", ".MID", "\0\0\xFF"s, "?"},
        TitleCase{"MID: empty bytes give ?", ".MID", "", "?"}),
    test::NameOfRow());

// In the first three rows the bytes hold a name or a machine code, so the empty result comes from
// the extension alone. No rule gives an empty title, not the "?" of a MIDI scan that finds
// nothing.
INSTANTIATE_TEST_SUITE_P(NoRule, TitleFromBytesTest,
                         ::testing::Values(TitleCase{"an extension without a rule", ".DOC",
                                                     Image({{0, "\xFF\x03\x02Hi"}}), ""},
                                           TitleCase{"extensions compare exactly, case included",
                                                     ".mid", Image({{0, "\xFF\x03\x02Hi"}}), ""},
                                           TitleCase{"a two-letter extension needs its blank",
                                                     ".PI",
                                                     Image({{2,
                                                             "\x1A\x04"
                                                             "ABCD"}}),
                                                     ""},
                                           TitleCase{"no extension", "    ", Image({}), ""}),
                         test::NameOfRow());

// Bytes short of what a fixed-offset rule wants give what exists and never more.
TEST(TitleFromBytes, ReadsNothingBeyondShortBytes) {
  // The blanks in ".HG " and ".PI " belong to the extension; without them the loop would not reach
  // those two rules.
  const char* extensions[] = {".MCP", ".RCP", ".R36", ".G36", ".SNG", ".MM2", ".MID", ".STD",
                              ".MFF", ".KAR", ".SSW", ".RMI", ".SEQ", ".MAG", ".HG ", ".PI "};
  for (const char* extension : extensions) {
    // At these sizes the title fields are missing or cut: MCP has nothing at size 2 and one byte
    // at size 3, and RMI gets its first byte at size 34.
    for (std::size_t size = 0; size <= 40; ++size) {
      std::string bytes(size, 'x');
      std::string title = TitleFromBytes(extension, bytes);
      // "?" is a fixed answer and not bytes of the file; at size 0 it is longer than the input and
      // would fail the check below.
      if (title == "?") continue;
      EXPECT_LE(title.size(), size) << extension << " " << size;
    }
  }
  // Only two bytes of the 30-byte field exist, and just those two come back, without padding.
  EXPECT_EQ(TitleFromBytes(".MCP", "\0\0Sh"s), "Sh");
  // The version byte is the last of 18 bytes, so version 5 is given but nothing exists at offset
  // 39.
  EXPECT_EQ(TitleFromBytes(".SSW", std::string(17, 'x') + "5"), "");
  EXPECT_EQ(TitleFromBytes(".PI ", "Pi"), "");
}

TEST(CleanTitle, BlanksControlBytesAndKeepsEverythingElse) {
  std::string sjis = Sjis(u8"曲名ソナタ");
  // Second bytes in Shift_JIS are 40h or higher, so replacing single bytes below 20h cannot damage
  // a double-byte character. 7Fh, 80h and FFh lie above the control range and must come through
  // too.
  std::string text = "A\tB\x1B" + sjis + "\x7F\x80\xFF" + "\0\x1F "s;
  std::string cleaned = CleanTitle(text);
  // TAB and 1Bh become one blank each. The last three blanks come from NUL, 1Fh and a blank that
  // was already there.
  EXPECT_EQ(cleaned, "A B " + sjis + "\x7F\x80\xFF" + "   ");
  // The replacement is one for one, so nothing is dropped, not even the NUL.
  EXPECT_EQ(cleaned.size(), text.size());
}

// Files on a test machine, read through the DOS services.
class ReadTitleTest : public ::testing::Test {
 protected:
  // Starts in the root of A:, for which currentDir is empty. A file written as A/NAME.EXT is then
  // found by its name and extension fields alone.
  void SetUp() override {
    state().currentDrive = "A:\\";
    state().currentDir = "";
  }
  SharedState& state() { return machine.State(); }

  // GoogleTest builds a new fixture for each test, and a new machine with it.
  test::TestMachine machine;
};

// The event starts at offset 23 and its text ends with byte 31, so from 31 up `size` is the exact
// file size and changes only the number of zero bytes at the end.
std::string IntroMidi(std::size_t size) {
  return Image({{0, "MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x10\0\xFF\x03\x05Intro"s}}, size,
               '\0');
}

// The two files differ by a single zero byte at the end, so the empty title of the first comes
// from its size and not from its content.
TEST_F(ReadTitleTest, FilesUnder250BytesAreNotRead) {
  machine.WriteFile("A/SHORT.MID", IntroMidi(249));
  machine.WriteFile("A/LONG.MID", IntroMidi(250));
  EXPECT_EQ(ReadTitle(state(), "SHORT   ", ".MID"), "");
  EXPECT_EQ(ReadTitle(state(), "LONG    ", ".MID"), "Intro");
}

TEST_F(ReadTitleTest, ReadsEachFileOfTheCurrentDirectoryByItsFields) {
  machine.WriteFile("A/MUSIC/SONG.RCP", Image({{32, "Rcp song\0"s}}, 400));
  machine.WriteFile("A/MUSIC/PIC.PI", Image({{0, "Pi"},
                                             {2,
                                              "by User\x1A\0\x04"s
                                              "PC98"}},
                                            300));
  machine.WriteFile("A/MUSIC/A.MID", IntroMidi(300));
  machine.WriteFile("A/MUSIC/TUNE.SNG", Image({{24, "\"" + Sjis(u8"春の歌") + "\"\r\n"}}, 300));
  // At 300 bytes this file is over the size limit, so its empty title below comes from the
  // extension.
  machine.WriteFile("A/MUSIC/README.DOC", Image({{0, "\xFF\x03\x02Hi"}}, 300));
  // The directory is stored without a leading backslash and with a closing one, unlike the empty
  // string of the root.
  state().currentDir = "MUSIC\\";

  // The NUL that the RCP rule keeps arrives unchanged: blanking control bytes is left to
  // CleanTitle.
  EXPECT_EQ(ReadTitle(state(), "SONG    ", ".RCP"), "Rcp song\0"s);
  // The name field is padded to 8 characters and the extension to 4, so PIC.PI on disk is asked
  // for as ".PI ", the form its rule needs.
  EXPECT_EQ(ReadTitle(state(), "PIC     ", ".PI "), "by PC98");
  EXPECT_EQ(ReadTitle(state(), "A       ", ".MID"), "Intro");
  EXPECT_EQ(ReadTitle(state(), "TUNE    ", ".SNG"), Sjis(u8"春の歌"));
  EXPECT_EQ(ReadTitle(state(), "README  ", ".DOC"), "");
}

// Only the first 852 bytes are read, and they suffice for the longest meta-event scan.
TEST_F(ReadTitleTest, LongFileGivesTheTitleOfItsFirstBytes) {
  // The title lies at offsets 597 to 660, behind 594 bytes of empty names and 3 of event header.
  // The whole text ends with byte 852, and the zeros added below make the file longer than what is
  // read.
  std::string bytes = kEmptyNames + "\xFF\x03\xFF" + std::string(255, 'w');
  bytes += std::string(5000, '\0');
  machine.WriteFile("A/BIG.MID", bytes);
  EXPECT_EQ(ReadTitle(state(), "BIG     ", ".MID"), std::string(64, 'w'));
}

TEST_F(ReadTitleTest, MissingOrUnreadableFilesGetTheEmptyTitle) {
  EXPECT_EQ(ReadTitle(state(), "GONE    ", ".MID"), "");
  state().currentDrive = "Q:\\";  // a letter without a drive
  EXPECT_EQ(ReadTitle(state(), "GONE    ", ".MID"), "");
  // A missing file or drive is an ordinary result here: the title is empty and the shared error
  // flag stays clear.
  EXPECT_FALSE(state().errorFlag);

  // A directory that carries a listed extension has no size and no title.
  state().currentDrive = "A:\\";
  machine.MakeDir("A/FOLDER.MID");
  EXPECT_EQ(ReadTitle(state(), "FOLDER  ", ".MID"), "");
}

TEST_F(ReadTitleTest, FileThatCannotBeOpenedGetsTheEmptyTitle) {
  machine.WriteFile("A/LOCKED.MID", IntroMidi(300));
  namespace fs = std::filesystem;
  // The permissions are taken from the host file itself, so the entry and its 300 bytes remain and
  // neither a missing file nor the size limit can explain the empty title.
  fs::permissions(machine.Host("A/LOCKED.MID"), fs::perms::none);
  std::string bytes;
  // Zero means that the read succeeded. A user such as root is not held back by permissions, so
  // the case cannot be set up and the test is skipped.
  if (machine.Dos().ReadFile("A:\\LOCKED.MID", bytes) == 0)
    GTEST_SKIP() << "this user can read a file without permissions";
  EXPECT_EQ(ReadTitle(state(), "LOCKED  ", ".MID"), "");
  EXPECT_FALSE(state().errorFlag);
}

}  // namespace
}  // namespace kv
