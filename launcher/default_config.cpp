/*
 * Keeps the default configuration as one table of lines and serves it in two ways.
 * DefaultConfiguration joins the whole table into the text of a file, while DefaultErrorText
 * searches the same table for the line of one error number. The error texts therefore exist in one
 * place: changing an ERROR line changes both the file that is written and the message that a
 * lookup returns. The table is constant and nothing is cached, so calls do not depend on each
 * other or on their order.
 */
#include "launcher/default_config.h"

#include <string_view>

namespace kv {
namespace {

// Every line is ASCII, so the text is the same in Shift JIS. The reader takes no blank lines,
// so every line that explains is a comment (";"), outside sections and inside them.
constexpr std::string_view kLines[] = {
    "; QRX.CFG - the configuration of Kotavine, written on first use.",
    "; Edit it freely; it is never written again. Lines that begin with \";\" are comments.",
    "; Sections begin with a \"*NAME\" line and end with \"*NAME_END\". Columns count:",
    "; keep every field where the examples have it, and leave no line empty.",
    ";",
    "; PLAYER: one line per player, numbered 1 to 9 in order. Column 1 the number,",
    "; column 2 \":\", columns 3-7 a name of five characters (blank-padded), column 8",
    "; \"=\", then the command, a TAB and the switch character that goes in front of each",
    "; option of the player's OPTION section. The command runs without a shell, in the",
    "; directory of the file, and gets the file as its full host path.",
    "*PLAYER",
    "1:MIDI =timidity\t-",
    "; Player 2 stands for the types that no Linux program is known to play: it says so",
    "; and waits for a key. Give them a player of your own here, such as",
    ";3:RCP  =myplayer\t-",
    "; and bind their extensions to it in the EXEC section below.",
    "2:NONE =qrx-command --no-player\t-",
    "; Player 3 is our picture viewer: it shows a MAG or PI picture until a key is pressed and",
    "; leaves it on the graphics screen, behind the list.",
    "3:VIEW =qrx-view\t-",
    "*PLAYER_END",
    ";",
    "; EXEC: which player plays an extension. Columns 1-4 the extension (a two-letter one",
    "; with a trailing blank: \".PI \"), column 5 \"=\", column 6 the player's number.",
    "; TiMidity++ plays Standard MIDI files (karaoke ones too) and Recomposer songs.",
    "*EXEC",
    ".MID=1",
    ".STD=1",
    ".MFF=1",
    ".KAR=1",
    ".RMI=1",
    ".RCP=1",
    ".R36=1",
    ".G36=1",
    "; Other songs: listed with their titles, but no player yet.",
    ".MCP=2",
    ".SNG=2",
    ".MM2=2",
    ".SSW=2",
    ".SEQ=2",
    "; The pictures, shown by qrx-view; .HG has no viewer yet.",
    ".MAG=3",
    ".PI =3",
    ".HG =2",
    "*EXEC_END",
    ";",
    "; Other sections you may add: SPEXEC (companion files, \".LYR=1 +\"), PROGRAM (a whole",
    "; command per extension, \"%\" standing for the file name: \".DOC=less %\") and DIRECT",
    "; (directory shortcuts, \"A:\\HOME\\ANN\\MUSIC;My songs\"), each with its *..._END line.",
    ";",
    "; QRXOPT: program options, a letter and its value on each line.",
    ";   C1-7 colour of the cursor row; R+ shows it in reverse; S0 unsorted, S1 by name,",
    ";   S2 by extension; G+ frame lines on the graphics screen, G- text rulers instead;",
    ";   D1-9 start in that DIRECT row; U- use a directory's QRXDIR.DAT when present.",
    ";   E+ the mask (F6) and the players of F4 survive a play; with E+, V+ keeps the",
    ";   graphics screen across a play and O+ copies graphics page 1 onto page 0 at start;",
    ";   B+ sets the default palette at the first start (P sets it at any time).",
    "; E+ and V+ here keep a picture behind the list while songs play; P clears it.",
    "*QRXOPT",
    "C6",
    "S1",
    "G-",
    "E+",
    "V+",
    "*QRXOPT_END",
    ";",
    "; OPTION1: the options of player 1, chosen on the option screen. \"/\" a switch,",
    "; \"+\" a value in double quotes, \"=\" a choice followed by its choices and a closing",
    "; \"=\" line. Columns 2-7 the option, column 8 \"+\" for on, then the text after \";\".",
    "*OPTION1",
    "+A     -\"100\";Volume in percent (-A)",
    "=i     -1;Display while playing (-i)",
    "id    ;Plain lines of text",
    "in    ;Full-screen ncurses display",
    "iT    ;VT100 display",
    "=",
    "=O     -1;Sound output (-O)",
    "Os    ;ALSA",
    "Od    ;Default audio device",
    "Oj    ;JACK",
    "=",
    "/a     -;Antialiasing filter (-a)",
    "*OPTION1_END",
    ";",
    "; ERRMES: the texts of the error screen. Columns 6-7 the error number, the text",
    "; from column 9.",
    "*ERRMES",
    "ERROR53 File not found",
    "ERROR57 Device I/O error",
    "ERROR61 Disk full",
    "ERROR62 Read past the end of a file",
    "ERROR64 Bad file name",
    "ERROR68 Device unavailable",
    "ERROR70 Permission denied",
    "ERROR71 Drive not ready",
    "ERROR75 Path/file access error",
    "ERROR76 Path not found",
    "ERROR77 Unexpected error",
    "*ERRMES_END",
};

// Must match the start of the lines in the ERRMES section above, since the lookup compares whole
// prefixes.
constexpr std::string_view kErrorPrefix = "ERROR";
// The number whose text stands in for numbers without a line. Its own line has to stay in the
// table, or the fallback becomes an empty string.
constexpr int kUnexpectedError = 77;

}  // namespace

// Scans the table from the top and returns the rest of the first line that begins with the key.
// For 53 the key is "ERROR53 ", eight characters, so the text starts at column 9, as the ERRMES
// comment promises. Comment lines cannot match, because they begin with a semicolon.
std::string DefaultErrorText(int number) {
  // The trailing blank belongs to the key: without it, number 5 would match the line of 53 and
  // return "3 File not found".
  const std::string key = std::string(kErrorPrefix) + std::to_string(number) + " ";
  // Taking a prefix from position 0 is valid for lines shorter than the key too; they simply
  // compare unequal.
  for (std::string_view line : kLines)
    if (line.substr(0, key.size()) == key) return std::string(line.substr(key.size()));
  // An unknown number asks once more with 77. If that line were missing as well, the test ends the
  // recursion with an empty string, so it goes at most one level deep.
  return number == kUnexpectedError ? std::string() : DefaultErrorText(kUnexpectedError);
}

std::string DefaultConfiguration() {
  std::string text;
  // The table holds no line ends; they are added here, after the last line too, so an entry added
  // above must not bring its own.
  for (std::string_view line : kLines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace kv
