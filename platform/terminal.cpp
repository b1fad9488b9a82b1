#include "platform/terminal.h"

#include <cstdio>

namespace kv {

struct Terminal::Impl {
  TextScreen& screen;
  DosServices* dos;
};

Terminal::Terminal(TextScreen& screen, DosServices* dos) : impl_(new Impl{screen, dos}) {}
Terminal::~Terminal() = default;

std::string Terminal::ReadKey(int waitMs) {
  (void)waitMs;
  int c = std::getchar();
  if (c == EOF) return "\x1b";
  return std::string(1, static_cast<char>(c));
}
bool Terminal::ShiftHeld() { return false; }
bool Terminal::CtrlHeld() { return false; }
void Terminal::ResetKeyboard() {}

void Terminal::Finish() {
  for (int r = 1; r <= kScreenRows; ++r) {
    std::string text = impl_->screen.RowText(r);
    if (!text.empty()) std::printf("%s\n", text.c_str());
  }
}

}  // namespace kv
