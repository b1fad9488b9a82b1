/*
 * Searches the view by name and title and moves the list cursor to the hit. SearchList reads keys
 * and looks again after each change of the text; SearchNext repeats the text it left in
 * state.searchText. Both go through FindEntry, which brings the typed Shift JIS and the entries to
 * one lower-case UTF-8 form before comparing, and through MoveCursorTo, which keeps topIndex and
 * cursorRow in step with the screen.
 */
#include "catalogue/list_search.h"

#include <algorithm>

#include "frame/colours.h"
#include "frame/error_trap.h"
#include "frame/texts.h"
#include "platform/host/sjis_bytes.h"
#include "platform/host/sjis_display.h"
#include "platform/machine/key_codes.h"
#include "screen/list_view.h"
#include "screen/status_area.h"

namespace kv {

namespace {

std::string NameText(std::string_view nameField) {
  // The base and extension parts are trimmed separately, so the padding between them goes too:
  // with a base of eight, "README  .TXT" becomes "README.TXT".
  return TrimRight(nameField.substr(0, kBaseWidth)) + TrimRight(nameField.substr(kBaseWidth));
}

std::string TitleText(std::string_view title) {
  std::string text;
  for (const Glyph& glyph : TitleGlyphs(title)) text += glyph.utf8;
  return text;
}

// Puts the cursor on entry e, turning the page when e is not on it.
void MoveCursorTo(SharedState& state, int e) {
  // The old row is repainted before topIndex and cursorRow change, as they still say where it is.
  DrawCursorRow(state, kColourNormal);
  if (e < state.topIndex || e >= state.topIndex + kPageRows) {
    // The entry becomes the top row unless that would leave the page short. With 25 entries and a
    // page of 20, entry 22 gives topIndex 5 and cursorRow 17.
    state.topIndex = std::max(0, std::min(e, state.viewCount - kPageRows));
    DrawPage(state, state.topIndex);
  }
  state.cursorRow = e - state.topIndex;
  DrawCursorRow(state, state.cursorColour);
}

// One typed character of a key string: a printable byte or a double-byte character.
bool IsTypedCharacter(std::string_view key) {
  if (key.size() == 1) {
    const auto b = static_cast<unsigned char>(key[0]);
    return b >= 0x20 && b != 0x7F;
  }
  return key.size() == 2 && IsSjisLead(static_cast<unsigned char>(key[0]));
}

// The text without its last character, Shift JIS aware.
void DropLastCharacter(std::string& text) {
  // The walk starts at the front because a Shift JIS second byte can look like a character of its
  // own when met from behind.
  std::size_t last = 0;
  for (std::size_t i = 0; i < text.size();
       i += IsSjisLead(static_cast<unsigned char>(text[i])) ? 2 : 1)
    last = i;
  text.erase(std::min(last, text.size()));
}

}  // namespace

std::string SearchForm(std::string_view utf8) {
  std::string out(utf8);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool EntryHolds(const ViewEntry& entry, std::string_view needle) {
  if (needle.empty()) return false;
  if (SearchForm(SjisToUtf8(NameText(entry.file.name))).find(needle) != std::string::npos)
    return true;
  return SearchForm(TitleText(entry.file.title)).find(needle) != std::string::npos;
}

int FindEntry(const SharedState& state, std::string_view sjisText, int from) {
  // The test of viewCount also keeps the remainder below from dividing by zero.
  if (sjisText.empty() || state.viewCount <= 0) return -1;
  const std::string needle = SearchForm(SjisToUtf8(sjisText));
  for (int k = 0; k < state.viewCount; ++k) {
    // from may equal viewCount: with 10 entries and from 10 the search begins at entry 0 and tests
    // entry 9 last.
    int e = (from + k) % state.viewCount;
    if (EntryHolds(state.viewTable[e], needle)) return e;
  }
  return -1;
}

void SearchList(SharedState& state) {
  if (state.viewCount == 0) return;
  // Each changed text is searched from this fixed entry and not from the last hit, so deleting a
  // character can move the cursor back.
  const int start = state.topIndex + state.cursorRow;
  const int startTop = state.topIndex;
  const std::string prompt(kTextFindPrompt);
  std::string text;
  bool found = true;
  for (;;) {
    // What does not match shows in red.
    ShowStatus(state, prompt + text, found ? kColourStatus : kColourActive);
    std::string key = WaitKey(state);
    if (key == kKeyReturn) break;
    if (key == kKeyEsc) {
      DrawCursorRow(state, kColourNormal);
      if (state.topIndex != startTop) {
        state.topIndex = startTop;
        DrawPage(state, state.topIndex);
      }
      state.cursorRow = start - startTop;
      break;
    }
    if (key == kKeyBs) {
      if (text.empty()) continue;
      DropLastCharacter(text);
    } else if (IsTypedCharacter(key) &&
               static_cast<int>(prompt.size() + text.size() + key.size()) < kStatusWidth) {
      text += key;
    } else {
      continue;
    }
    // An emptied text counts as found at the start, which returns the cursor there.
    int e = text.empty() ? start : FindEntry(state, text, start);
    found = e >= 0;
    if (found) MoveCursorTo(state, e);
  }
  // This runs after ESC as well, so SearchNext can repeat a search that was given up; an empty
  // text keeps the earlier one.
  if (!text.empty()) state.searchText = text;
  ShowPath(state);
}

void SearchNext(SharedState& state) {
  if (state.searchText.empty() || state.viewCount == 0) return;
  // Starting one past the cursor makes its own entry the last one tried, so a sole match is found
  // again.
  int e = FindEntry(state, state.searchText, state.topIndex + state.cursorRow + 1);
  if (e < 0) {
    ShowStatus(state, kTextNoMatch);
    state.noticeShown = true;
    return;
  }
  MoveCursorTo(state, e);
}

}  // namespace kv
