// A private emulated machine for tests: a temporary folder tree, drives mapped to folders of it,
// a working (configuration) directory, an in-memory screen and a key script.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frame/shared_state.h"
#include "launcher/demo_files.h"
#include "platform/dos/dos_services.h"
#include "platform/machine/dos_memory.h"
#include "platform/machine/expanded_memory.h"
#include "platform/machine/graphics_memory.h"
#include "platform/machine/key_input.h"
#include "platform/machine/text_screen.h"
#include "tests/support/scripted_keys.h"

namespace kv::test {

class TestMachine {
 public:
  // Drive A: is the folder "A" of the tree, the default drive; the working directory is the
  // folder "config".
  TestMachine();
  ~TestMachine();

  // Maps a drive letter to a folder below the tree (created unless removable is asked for
  // without it) before the machine is first used.
  void MapDrive(char letter, const std::string& folder, bool removable = false);
  void SetCurrentDir(char letter, const std::string& dosDir);
  void SetDefaultDrive(char letter);

  // Host paths below the tree.
  std::filesystem::path Host(const std::string& relative) const { return root_ / relative; }
  void WriteFile(const std::string& relative, const std::string& bytes);
  std::string ReadFile(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void MakeDir(const std::string& relative);

  // The platform and the shared state, created on first use from the drives mapped so far.
  DosServices& Dos();
  SharedState& State();
  // State() with the list in A:\MUSIC\, sorted by name, as the catalogue's tests begin.
  SharedState& MusicFolderState();
  // Forgets the platform and state, so that the next use starts a fresh process.
  void Restart();

  // Replace the expanded-memory manager or conventional memory, wired to the rest.
  void UseExpandedMemory(ExpandedMemory manager);
  void UseDosMemory(DosMemory dosMemory);
  // Every device, as qrx-select has them.
  Platform FullPlatform();

  GraphicsMemory graphics;
  TextScreen screen{graphics};
  ScriptedKeys keys;
  ExpandedMemory ems;
  DosMemory memory;

  // A screen row as UTF-8 text (trailing blanks removed).
  std::string Row(int row) const { return screen.RowText(row); }

 private:
  std::filesystem::path root_;
  MachineState machine_;
  std::unique_ptr<DosServices> dos_;
  std::unique_ptr<SharedState> state_;
};

// An environment variable for the length of a test.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedVariable() { unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
};

// Binds extension fields (4 characters, ".PI " with its blank) to player 1 in the ExecTable and
// to a template in the ProgramTable, every one shown.
void SetExtensions(SharedState& state, const std::vector<std::string>& exec,
                   const std::vector<std::string>& program = {});

// A configuration of two players, playa (options after "/") and viewb, and nothing else: the
// tests add the rows they need.
SampleConfiguration TwoPlayers();

// The Shift JIS form of a UTF-8 literal, for building fixtures.
std::string Sjis(const std::string& utf8);
std::string Sjis(const char8_t* utf8);

}  // namespace kv::test
