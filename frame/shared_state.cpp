/*
 * Binds screen, keys and dos, which must not be null, and presets tables.
 */
#include "frame/shared_state.h"

namespace kv {

SharedState::SharedState(Platform p) : platform(p), screen(*p.screen), keys(*p.keys), dos(*p.dos) {
  markOrder.fill(-1);
  dirList.fill(Blanks(kNameWidth));
  jukebox.fill(Blanks(kJukeboxShownWidth));
}

}  // namespace kv
