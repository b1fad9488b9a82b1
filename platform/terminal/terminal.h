// The real terminal: an ncursesw backend that shows a TextScreen (and the graphics lines under
// its blank cells) at the top left of a terminal of at least 80 x 25, and reads the keyboard as
// PC-98 key code strings. It starts on the first key read, so a program that ends without ever
// waiting for a key leaves its text on the normal screen (see Finish).
#pragma once

#include <memory>
#include <string>

#include "platform/dos/dos_services.h"
#include "platform/machine/key_input.h"
#include "platform/machine/text_screen.h"

namespace kv {

class Terminal : public KeyInput {
 public:
  // dos: the machine whose Ctrl+C record makes CtrlHeld true; may be null.
  Terminal(TextScreen& screen, DosServices* dos);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  std::string ReadKey(int waitMs = 0) override;
  bool ShiftHeld() override;
  bool CtrlHeld() override;
  void ResetKeyboard() override;
  void AcceptMouse(bool on) override;

  // Hands the terminal to a program that the selector runs while it stays (the command
  // interpreter): the terminal is back in its normal modes, and the Ctrl+C or Ctrl+\ that the
  // user stops the program with does not end the selector, although the terminal sends it to the
  // whole process group. Resume takes the terminal back; the screen is drawn again at the next
  // key poll. Both do nothing when the terminal has not started (tests, a refused start).
  void Pause();
  void Resume();
  // A program that ran while the selector kept the terminal may have written on it (the
  // progress of a copy): the whole screen is sent again at the next key poll.
  void Repaint();

  // A picture viewer's screen: on a terminal larger than 80 x 25, a picture on the graphics page
  // is shown as large as the terminal allows (its aspect kept) with the text's last row on the
  // terminal's last row; the rest of the text is not shown.
  void FillTerminal(bool on);

  // True once ReadKey has given the program a key.
  bool KeyWasRead() const;

  // Restores the terminal. When it never started, writes the non-blank text rows to standard
  // output instead, so that a message printed before the end is seen.
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv
