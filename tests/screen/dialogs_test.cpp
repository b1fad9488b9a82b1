/*
 * Runs the yes/no question, the list picker and the line editor on a test machine with scripted
 * keys, and checks what they return and what they draw. The keys are pushed before the call,
 * because a dialog reads them while it runs. Tests of an answer end the script with a key that
 * closes the dialog; tests of the drawing let it run out, so that ScriptEnded stops the dialog
 * while it still stands on the screen.
 */
#include "screen/dialogs.h"

#include <gtest/gtest.h>

#include "platform/machine/key_codes.h"
#include "tests/support/case_name.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

using test::TestMachine;

TEST(AskYesNo, AcceptsYAndReturnOnly) {
  // Each key is the whole script of a fresh machine, so it has to settle the question alone; a
  // second wait would throw.
  for (const auto& [key, yes] : std::vector<std::pair<std::string, bool>>{{"Y", true},
                                                                          {"y", true},
                                                                          {kKeyReturn, true},
                                                                          {"n", false},
                                                                          {kKeyEsc, false},
                                                                          {kKeySpace, false},
                                                                          {kKeyUp, false}}) {
    TestMachine m;
    m.keys.Push(key);
    EXPECT_EQ(AskYesNo(m.State(), "Quit?"), yes) << key;
    EXPECT_EQ(m.Row(1).substr(44), "Quit?");
    EXPECT_EQ(m.screen.Cell(1, 45).colour, 6);
  }
}

std::vector<std::string> Items(int count) {
  std::vector<std::string> items;
  for (int i = 0; i < count; ++i) items.push_back("item" + std::to_string(i));
  // At least one empty entry follows the items, and the 20 rows of the window (3 to 22) have an
  // entry each: 26 items give 27 entries, 3 give 20.
  items.resize(std::max(count + 1, 20));
  return items;
}

TEST(PickFromList, StartsWithTheWindowOnALateSelectionAndScrolls) {
  TestMachine m;
  auto& state = m.State();
  state.cursorColour = 14;
  int selection = 24;
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyDown);
  m.keys.Push(kKeyReturn);
  auto items = Items(26);
  // The selection goes in as an index into the items and comes back as a row of the window. The
  // window opens on items 5 to 24; the first DOWN scrolls it to 6 to 25 and the second finds no
  // further item, so item 25 stands at 25 - 6 = 19.
  std::string answer = PickFromList(state, 3, 3, 26, selection, items);
  EXPECT_EQ(answer, std::string(1, static_cast<char>(26)));  // item 25, counted from 1
  EXPECT_EQ(selection, 19);
}

TEST(PickFromList, ShowsItemsFiveTo24WithTheHighlightOnRow22) {
  TestMachine m;
  auto& state = m.State();
  state.cursorColour = 14;
  int selection = 24;
  auto items = Items(26);
  // The picker draws before its first wait for a key, so the empty script leaves the opening
  // window to look at.
  EXPECT_THROW(PickFromList(state, 3, 3, 26, selection, items), ScriptEnded);
  EXPECT_EQ(m.Row(3), "  item5");
  EXPECT_EQ(m.Row(22), "  item24");
  EXPECT_EQ(m.screen.Cell(22, 3).colour, 14);
  m.keys.Push(kKeyDown);
  // The picker can write to this variable, so the second call needs it set again.
  selection = 24;
  EXPECT_THROW(PickFromList(state, 3, 3, 26, selection, items), ScriptEnded);
  EXPECT_EQ(m.Row(3), "  item6");
  EXPECT_EQ(m.Row(22), "  item25");
}

TEST(PickFromList, StopsOnTheLastItemAndAnswersTheArrowsAndEsc) {
  struct Case {
    std::vector<std::string> keys;
    int answer;
  };
  // Three DOWNs from item 0 reach 1, 2 and 2 again, which is answered as 2 + 1 = 3. UP at the top
  // and the unknown key x leave the selection at 0.
  for (const auto& c : std::vector<Case>{{{kKeyDown, kKeyDown, kKeyDown, kKeyReturn}, 3},
                                         {{kKeyUp, kKeyReturn}, 1},
                                         {{kKeyEsc}, kPickCancelled},
                                         {{kKeyLeft}, kPickLeft},
                                         {{kKeyRight}, kPickRight},
                                         {{"x", kKeyReturn}, 1}}) {
    TestMachine m;
    for (const auto& k : c.keys) m.keys.Push(k);
    int selection = 0;
    auto items = Items(3);
    std::string answer = PickFromList(m.State(), 3, 3, 3, selection, items);
    // A plain char may be signed, and a code above 127 would then compare as negative.
    EXPECT_EQ(static_cast<unsigned char>(answer[0]), c.answer);
  }
}

struct EditCase {
  const char* what;
  std::string text;
  std::vector<std::string> keys;
  std::string result;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EditCase.
void PrintTo(const EditCase& c, std::ostream* out) {
  *out << c.what;
}

class EditLineTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditLineTest, EditsByOvertyping) {
  TestMachine m;
  for (const auto& k : GetParam().keys) m.keys.Push(k);
  // The length of the given text is the width of the field: every result in the table has as many
  // bytes as its text, with blanks filling what a deletion frees.
  EXPECT_EQ(EditLine(m.State(), 1, 45, GetParam().text), GetParam().result);
}

// Some literals are split after a double-byte character because a hex escape swallows every hex
// digit behind it, such as the c and d of "cd". In the last row the character fills cells 1 and 2
// and keeps the cursor, as no cell follows; x then replaces it and its second cell turns blank.
INSTANTIATE_TEST_SUITE_P(
    Table, EditLineTest,
    ::testing::Values(
        EditCase{"overtypes every character", "abc", {"x", "x", "x", kKeyReturn}, "xxx"},
        EditCase{
            "the last cell takes what comes after", "abc", {"x", "x", "x", "y", kKeyReturn}, "xxy"},
        EditCase{"INS opens a blank", "ab ", {kKeyIns, kKeyReturn}, " ab"},
        EditCase{"INS on a full line drops nothing", "abc", {kKeyIns, kKeyReturn}, "abc"},
        EditCase{"BS at the start does nothing", "abc", {kKeyBs, kKeyReturn}, "abc"},
        EditCase{"DEL takes the character under the cursor",
                 "abc",
                 {kKeyRight, kKeyRight, kKeyDel, kKeyReturn},
                 "ab "},
        EditCase{"BS takes the character before the cursor",
                 "abc",
                 {kKeyRight, kKeyBs, kKeyReturn},
                 "bc "},
        EditCase{"ESC gives the text back", "abc", {"x", kKeyDel, kKeyEsc}, "abc"},
        EditCase{"a double byte character overtypes two cells",
                 "abcd",
                 {kKeyRight, "\x82\xa0", kKeyReturn},
                 "a\x82\xa0"
                 "d"},
        EditCase{"a double byte character that does not fit is refused",
                 "ab",
                 {kKeyRight, "\x82\xa0", kKeyReturn},
                 "ab"},
        EditCase{"LEFT stops at the start and UP does nothing",
                 "abc",
                 {kKeyLeft, kKeyLeft, "z", kKeyUp, kKeyReturn},
                 "zbc"},
        // A double-byte character is one character: the cursor passes over it,
        // BS and DEL take both of its cells, and half of it never stays.
        EditCase{"the cursor passes over a typed double byte character",
                 "ab  ",
                 {"\x82\xa0", "x", kKeyReturn},
                 "\x82\xa0x "},
        EditCase{"RIGHT passes over a double byte character",
                 "\x82\xa0"
                 "cd",
                 {kKeyRight, "x", kKeyReturn},
                 "\x82\xa0"
                 "xd"},
        EditCase{"LEFT comes back to a double byte character whole",
                 "\x82\xa0"
                 "cd",
                 {kKeyRight, kKeyLeft, "x", kKeyReturn},
                 "x cd"},
        EditCase{"BS takes both cells of a double byte character",
                 "\x82\xa0"
                 "cd",
                 {kKeyRight, kKeyBs, kKeyReturn},
                 "cd  "},
        EditCase{"DEL takes both cells of a double byte character",
                 "\x82\xa0"
                 "cd",
                 {kKeyDel, kKeyReturn},
                 "cd  "},
        EditCase{"INS moves a double byte character whole",
                 "a\x82\xa0 ",
                 {kKeyRight, kKeyIns, kKeyReturn},
                 "a \x82\xa0"},
        EditCase{"a double byte character over half of another blanks its rest",
                 "a\x82\xa0"
                 "d",
                 {"\x88\x9f", kKeyReturn},
                 "\x88\x9f"
                 " d"},
        EditCase{"a double byte character in the last cells takes the next character",
                 "abc",
                 {kKeyRight, "\x88\x9f", "x", kKeyReturn},
                 "ax "}),
    test::NameOfRow());

TEST(EditLine, ShowsTheCursorCellInReverseWhite) {
  TestMachine m;
  EXPECT_THROW(EditLine(m.State(), 1, 46, "A:\\"), ScriptEnded);
  EXPECT_EQ(m.Row(1).substr(45), "A:\\");
  EXPECT_EQ(m.screen.Cell(1, 46).colour, 15);
  EXPECT_EQ(m.screen.Cell(1, 47).colour, 7);
}

TEST(EditLine, ShowsADoubleByteCharacterWholeUnderTheCursor) {
  TestMachine m;
  EXPECT_THROW(EditLine(m.State(), 1, 46,
                        "\x82\xa0"
                        "c"),
               ScriptEnded);
  // The row text is UTF-8, but the cells before the field are one-byte blanks, so offset 45 is
  // still column 46. The character is three bytes here yet two cells on the screen, which puts c
  // at column 48.
  EXPECT_EQ(m.Row(1).substr(45),
            "\xe3\x81\x82"
            "c");  // あc
  EXPECT_EQ(m.screen.Cell(1, 46).colour, 15);
  EXPECT_EQ(m.screen.Cell(1, 47).colour, 15);
  EXPECT_EQ(m.screen.Cell(1, 48).colour, 7);
}

}  // namespace
}  // namespace kv
