#include "catalogue/title_reader.h"

#include <algorithm>
#include <array>
#include <optional>

#include "catalogue/file_services.h"

namespace kv {

namespace {

constexpr char kNul = '\0';
constexpr char kEndOfText = '\x1A';  // end of a picture comment; end of file in text mode
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

constexpr int kMetaScanSteps = 200;  // the step that reaches this count gives up
constexpr std::size_t kMetaTitleBytes = 64;
constexpr std::size_t kPiCommentSearch = 199;
constexpr std::size_t kPiMachineSearch = 300;
constexpr std::size_t kPiMachineBytes = 4;
constexpr std::string_view kPiUserWord = "User";  // stands for the machine code in a comment

enum class TitleRule {
  kBlock,              // count bytes
  kBlockTrimmed,       // count bytes, trailing blanks removed
  kThroughNul,         // up to and including the first NUL within count, else count bytes
  kThroughNulTrimmed,  // as kThroughNul, trailing blanks removed
  kBeforeNul,          // the bytes before the first NUL, at most count
  kThroughFf,          // up to and including the first FFh within count, else count bytes
  kTextItem,           // one input item read in text mode
  kMetaEvent,          // the first text, name or marker meta event
  kByVersion,          // the layout named by the version byte at offset
  kPictureComment,     // up to count bytes before 1Ah, line ends as blanks
  kPiComment,          // the comment with "User" replaced by the machine code
};

struct TitleRuleRow {
  std::string_view extension;
  TitleRule rule;
  std::size_t offset;
  std::size_t count;
};

constexpr std::array kTitleRules{
    TitleRuleRow{".MCP", TitleRule::kBlock, 2, 30},
    TitleRuleRow{".RCP", TitleRule::kThroughNul, 32, 64},
    TitleRuleRow{".R36", TitleRule::kThroughNul, 32, 64},
    TitleRuleRow{".G36", TitleRule::kThroughNul, 32, 64},
    TitleRuleRow{".SNG", TitleRule::kTextItem, 24, 0},
    TitleRuleRow{".MM2", TitleRule::kBeforeNul, 24, 40},
    TitleRuleRow{".MID", TitleRule::kMetaEvent, 0, 0},
    TitleRuleRow{".STD", TitleRule::kMetaEvent, 0, 0},
    TitleRuleRow{".MFF", TitleRule::kMetaEvent, 0, 0},
    TitleRuleRow{".KAR", TitleRule::kMetaEvent, 0, 0},  // karaoke: a Standard MIDI file
    TitleRuleRow{".SSW", TitleRule::kByVersion, 17, 0},
    TitleRuleRow{".RMI", TitleRule::kThroughFf, 33, 65},
    TitleRuleRow{".SEQ", TitleRule::kBlockTrimmed, 3, 64},
    TitleRuleRow{".MAG", TitleRule::kPictureComment, 8, 64},
    TitleRuleRow{".HG ", TitleRule::kPictureComment, 7, 64},
    TitleRuleRow{".PI ", TitleRule::kPiComment, 2, 0},
};

// The layouts of the version byte (a character) of a kByVersion file; other versions hold no
// title.
struct VersionRow {
  char version;
  TitleRule rule;
  std::size_t offset;
  std::size_t count;
};

constexpr std::array kSswVersions{
    VersionRow{'2', TitleRule::kBlockTrimmed, 24, 48},
    VersionRow{'5', TitleRule::kThroughNulTrimmed, 39, 64},
};

const TitleRuleRow* FindRule(std::string_view extension) {
  for (const auto& row : kTitleRules)
    if (row.extension == extension) return &row;
  return nullptr;
}

// The bytes of [offset, offset + count) that exist.
std::string_view Span(std::string_view bytes, std::size_t offset, std::size_t count) {
  if (offset >= bytes.size()) return {};
  return bytes.substr(offset, count);
}

std::string_view Through(std::string_view bytes, std::size_t offset, std::size_t count, char stop) {
  std::string_view block = Span(bytes, offset, count);
  std::size_t at = block.find(stop);
  return at == std::string_view::npos ? block : block.substr(0, at + 1);
}

std::string_view Before(std::string_view bytes, std::size_t offset, std::size_t count, char stop) {
  std::string_view block = Span(bytes, offset, count);
  return block.substr(0, block.find(stop));
}

bool IsLineEnd(char c) {
  return c == kCarriageReturn || c == kLineFeed || c == kEndOfText;
}

// One item as a text-mode input reads it: CR and LF end a line, 1Ah ends the file. A quoted item
// runs to the closing quote (or the end of the file), line ends included.
std::string TextItem(std::string_view bytes, std::size_t offset) {
  std::size_t at = std::min(offset, bytes.size());
  while (at < bytes.size() && bytes[at] == ' ') ++at;
  if (at < bytes.size() && bytes[at] == '"') {
    std::size_t start = ++at;
    while (at < bytes.size() && bytes[at] != '"' && bytes[at] != kEndOfText) ++at;
    return std::string(bytes.substr(start, at - start));
  }
  std::size_t start = at;
  while (at < bytes.size() && bytes[at] != ',' && !IsLineEnd(bytes[at])) ++at;
  return TrimRight(bytes.substr(start, at - start));
}

// A forward reader that reports the end of the bytes instead of reading past it.
struct ByteCursor {
  std::string_view bytes;
  std::size_t at = 0;

  std::optional<unsigned char> Next() {
    if (at >= bytes.size()) return std::nullopt;
    return static_cast<unsigned char>(bytes[at++]);
  }
};

bool IsTitleMeta(unsigned char type) {
  return type == 0x01 || type == 0x03 || type == 0x06;
}

// The length is one byte, not a variable-length number, and the scan is not aware of chunks:
// the first qualifying event in file order wins. Reaching the end of the bytes ends the scan.
std::string MetaEventText(std::string_view bytes) {
  ByteCursor cursor{bytes};
  for (int step = 1; step < kMetaScanSteps; ++step) {
    auto status = cursor.Next();
    if (!status) break;
    if (*status != 0xFF) continue;
    auto type = cursor.Next();
    if (!type) break;
    if (!IsTitleMeta(*type)) continue;
    auto length = cursor.Next();
    if (!length) break;
    if (*length == 0) continue;
    // A text cut short by the end of the file gives what there is.
    std::string_view text = Span(bytes, cursor.at, *length);
    if (text.empty()) break;
    return std::string(text.substr(0, kMetaTitleBytes));
  }
  return "?";
}

// Position of "User" standing as characters of its own, so that a double-byte character whose
// second byte is 'U' is never split.
std::size_t FindUserWord(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, kPiUserWord.size()) == kPiUserWord) return i;
    if (IsSjisLead(static_cast<unsigned char>(text[i]))) ++i;
  }
  return std::string_view::npos;
}

std::string PiTitle(std::string_view bytes, std::size_t offset) {
  std::string comment;
  if (offset < bytes.size() && bytes[offset] != kEndOfText) {
    std::string_view tail = Span(bytes, offset + 1, kPiCommentSearch);
    std::size_t end = tail.find_first_of("\x1A\r");
    if (end != std::string_view::npos) comment = std::string(bytes.substr(offset, end + 1));
  }

  std::string machine;
  std::string_view area = Span(bytes, offset, kPiMachineSearch);
  std::size_t mark = area.find_first_of("\x04\x08");
  if (mark != std::string_view::npos)
    machine = std::string(Span(bytes, offset + mark + 1, kPiMachineBytes));

  if (comment.empty()) return machine;
  std::size_t user = FindUserWord(comment);
  if (user != std::string_view::npos) comment.replace(user, kPiUserWord.size(), machine);
  return comment;
}

std::string PictureComment(std::string_view bytes, std::size_t offset, std::size_t count) {
  std::string text(Before(bytes, offset, count, kEndOfText));
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == kCarriageReturn || c == kLineFeed; }, ' ');
  return text;
}

std::string ApplyRule(TitleRule rule, std::size_t offset, std::size_t count,
                      std::string_view bytes) {
  switch (rule) {
    case TitleRule::kBlock:
      return std::string(Span(bytes, offset, count));
    case TitleRule::kBlockTrimmed:
      return TrimRight(Span(bytes, offset, count));
    case TitleRule::kThroughNul:
      return std::string(Through(bytes, offset, count, kNul));
    case TitleRule::kThroughNulTrimmed:
      return TrimRight(Through(bytes, offset, count, kNul));
    case TitleRule::kBeforeNul:
      return std::string(Before(bytes, offset, count, kNul));
    case TitleRule::kThroughFf:
      return std::string(Through(bytes, offset, count, '\xFF'));
    case TitleRule::kTextItem:
      return TextItem(bytes, offset);
    case TitleRule::kMetaEvent:
      return MetaEventText(bytes);
    case TitleRule::kByVersion:
      if (offset < bytes.size()) {
        for (const auto& row : kSswVersions)
          if (row.version == bytes[offset])
            return ApplyRule(row.rule, row.offset, row.count, bytes);
      }
      return {};
    case TitleRule::kPictureComment:
      return PictureComment(bytes, offset, count);
    case TitleRule::kPiComment:
      return PiTitle(bytes, offset);
  }
  return {};
}

}  // namespace

std::string CleanTitle(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return out;
}

std::string TitleFromBytes(std::string_view extension, std::string_view bytes) {
  const TitleRuleRow* row = FindRule(extension);
  if (row == nullptr) return {};
  return ApplyRule(row->rule, row->offset, row->count, bytes);
}

std::string ReadTitle(SharedState& state, std::string_view base, std::string_view extension) {
  std::string path = state.currentDrive + state.currentDir + TrimRight(base) + TrimRight(extension);
  int attribute = 0, counter = 0;
  if (FindEntry(state, path, attribute, counter).empty()) return {};
  if (SearchAreaSize(state) < kMinTitleFileBytes) return {};
  // Nothing to take from a type without a rule, so it is not opened.
  if (FindRule(extension) == nullptr) return {};
  std::string bytes;
  if (state.dos.ReadFile(path, bytes, kTitleReadBytes) != 0) return {};
  return TitleFromBytes(extension, bytes);
}

}  // namespace kv
