#include "reformat/reformat_engine.h"

namespace bramble {

bool reformatAvailable() { return false; }

bool reformatDataFile(Context&, RunState&, ReformatMemory&, BufferedReader&, const DataFileInfo&, char) {
  return true;
}

}  // namespace bramble
