// Finding an entry of the list by its name or title: "/" types the text in the StatusArea and
// moves the cursor as it grows; "n" goes on to the next entry that holds it.
#pragma once

#include <string>
#include <string_view>

#include "frame/shared_state.h"

namespace kv {

// A text as the search compares it: UTF-8 with the ASCII letters in lower case.
std::string SearchForm(std::string_view utf8);
// Whether the entry's name (as "NAME.EXT") or its title, read as the screen reads it (Shift JIS,
// UTF-8 or Windows-1252), holds needle, a SearchForm.
bool EntryHolds(const ViewEntry& entry, std::string_view needle);
// The first entry from `from` on, going round past the end, that holds the Shift JIS text;
// -1 when none does or the text is empty.
int FindEntry(const SharedState& state, std::string_view sjisText, int from);

// "/": RETURN keeps the entry found, ESC goes back to where the search began.
void SearchList(SharedState& state);
// "n": the next entry after the cursor that holds the last search's text.
void SearchNext(SharedState& state);

}  // namespace kv
