// The message catalogue and the one routine that shows a failure.
#pragma once

#include <string>
#include <string_view>

#include "platform/error_code.h"

namespace bramble {

struct Context;

/// Facts that some message texts carry besides the subject.
struct MessageFacts {
  long processedDate = 0;    ///< 217
  std::string fileStatus;    ///< 224: the file's four status letters
  long recordCount = 0;      ///< 248
  long recordLength = 0;     ///< 246
  long location = 0;         ///< the statement number of the fallback text
  int reformatNumber = 0;    ///< 226
};

/// Which wording the PROCESS/DELETE texts take.
enum class MessageMode { kProcess, kDelete };

/// The text for `code` about `subject`.
std::string messageText(ErrorCode code, std::string_view subject, const MessageFacts& facts, MessageMode mode);

/// Shows the message for `code`. While the PROCESS or DELETE screen is up it goes to row 25 and
/// the run goes on; otherwise it is acknowledged by a key and the task is cancelled.
void showMessage(Context& ctx, ErrorCode code, std::string_view subject, const MessageFacts& facts = {});

/// Shows a notice that is no failure (something found on the way, which the user should know):
/// a line of its own, or on row 25 while the PROCESS or DELETE screen is up; the run goes on.
void showNotice(Context& ctx, std::string_view text);

/// Shows the message and sets `taskFailed`: the one way a step gives up.
void giveUp(Context& ctx, ErrorCode code, std::string_view subject, const MessageFacts& facts = {});

/// Sets colour pair `pair` (1-6) of the run's colour scheme.
void setPair(Context& ctx, int pair);

}  // namespace bramble
