#include "process/field_editor.h"

#include <string_view>

#include "frame/console.h"
#include "frame/context.h"
#include "frame/messages.h"

namespace bramble {
namespace {

using namespace std::string_view_literals;

// The keypad layout: a key found in the first table (its first occurrence) becomes the key at
// the same place in the second. Digits sit on U I O / J K L / M < >, cursor and field keys on
// the keys around them, and the control codes of the numeric pad give the digits.
constexpr std::string_view kKeypadFrom =
    "7&8*9(0)--==\x09\x0F"
    "uUiIoOpPjJkKlL;;`~mM,<.>//]]123456"
    "\x04\x05\x06\x07\x0A\x0B\x0C\x19\x1A\x1C"sv;
constexpr std::string_view kKeypadTo =
    "\x10\x10--/0\x17\x17\x13\x13\x09\x09\x0F\x0F"
    "U1I2O3P&J4K5L6\x12\x12\x15\x15M7,8.9\x16\x16\x18\x18<>()*;"
    "0123456789"sv;
static_assert(kKeypadFrom.size() == 58 && kKeypadTo.size() == 58);

constexpr const char* kFieldFull = "Field is full!  Use a Field Exit key.";
// Beside the keypad indicator while an Esc waits for the key it is the prefix of.
constexpr std::string_view kEscapePending = "Esc: then F10 = End Task, K = DEKB layout";
constexpr int kEscapePendingColumn = 6;
constexpr int kToneHertz = 450;
constexpr int kToneMs = 55;  // one clock tick of the PC

// Function codes a key is dispatched on: extended keys by their scan code, control keys by
// the codes below.
constexpr int kTab = 9;
constexpr int kFieldBackspace = 15;
constexpr int kTypeDash = 17;
constexpr int kEsc = 27;
constexpr int kAltK = 37;
constexpr int kF3 = 61;
constexpr int kF4 = 62;
constexpr int kF7 = 65;
constexpr int kF8 = 66;
constexpr int kBackspace = 67;  // also F9
constexpr int kForward = 68;    // F10
constexpr int kUp = 72;
constexpr int kLeft = 75;
constexpr int kRight = 77;
constexpr int kDown = 80;
constexpr int kIns = 82;
constexpr int kDel = 83;

// The function code of control character `c`, or -1 when the key is ignored.
int controlFunction(int c) {
  switch (c) {
    case 8: return kBackspace;
    case 9: return kTab;
    case 13: return exit_key::kFieldExit;
    case 23: return kForward;
    case 27: return kEsc;
    default: return c >= 15 && c <= 22 ? c : -1;
  }
}

// One edit in progress: the field's place on the screen and the cursor position in it.
class Edit {
 public:
  Edit(Context& ctx, FieldEditor& editor, std::string& text, int length)
      : ctx_(ctx), screen_(ctx.os.screen), editor_(editor), text_(text), length_(length),
        row_(screen_.row()), first_(screen_.column()) {}

  int run();

 private:
  void place() { screen_.locate(row_, first_ + position_ - 1); }
  bool full() const { return position_ > length_; }
  void redrawFrom(int position);
  void leaveInsertMode();
  void type(char c);
  void fieldFull();
  void toggleLayout();

  Context& ctx_;
  Screen& screen_;
  FieldEditor& editor_;
  std::string& text_;
  const int length_;
  const int row_;
  const int first_;
  int position_ = 1;  // 1 .. length + 1; length + 1 is after the last position
};

void Edit::redrawFrom(int position) {
  screen_.showCursor(false);
  screen_.locate(row_, first_ + position - 1);
  screen_.write(std::string_view(text_).substr(static_cast<std::size_t>(position - 1)));
  place();
  screen_.showCursor(true);
}

void Edit::leaveInsertMode() {
  editor_.insertMode = false;
  screen_.setCursorShape(CursorShape::kNormal);
}

void Edit::type(char c) {
  if (editor_.insertMode) {
    if (position_ == length_) {
      leaveInsertMode();
    } else {
      // the rest moves one place right; the last character is lost
      text_.pop_back();
      text_.insert(static_cast<std::size_t>(position_ - 1), 1, ' ');
      redrawFrom(position_ + 1);
    }
  }
  if (full()) {
    fieldFull();
    return;
  }
  text_[static_cast<std::size_t>(position_ - 1)] = c;
  screen_.write(std::string_view(&c, 1));
  ++position_;
}

void Edit::fieldFull() {
  screen_.tone(kToneHertz, kToneMs);
  screen_.showCursor(false);
  setPair(ctx_, 5);
  screen_.locate(25, 1);
  screen_.write(kFieldFull);
  place();
  setPair(ctx_, 2);
  screen_.showCursor(true);
}

void Edit::toggleLayout() {
  editor_.keypadLayoutOn = !editor_.keypadLayoutOn;
  screen_.showCursor(false);
  setPair(ctx_, 3);
  screen_.locate(21, 1);
  screen_.write(editor_.keypadLayoutOn ? kKeypadIndicator : "    ");
  place();
  screen_.showCursor(true);
  setPair(ctx_, 2);
  ctx_.os.state.writeKeypadFlag(editor_.keypadLayoutOn ? 1 : 0);
}

int Edit::run() {
  bool escapePending = false;
  for (;;) {
    const Key key = ctx_.os.keyboard.waitEscapeAsPrefix();
    if (escapePending || key == Key::extended(scan::kEscapePending)) {
      escapePending = !escapePending;
      showEscapePending(ctx_, 21, kEscapePendingColumn, kEscapePending, escapePending);
      if (escapePending) continue;
    }
    int code = key.scan;
    if (!key.isExtended()) {
      char c = static_cast<char>(key.code);
      if (editor_.keypadLayoutOn) c = keypadCharacter(c);
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 32) {
        type(c);
        continue;
      }
      code = controlFunction(byte);
      if (code < 0) continue;
    }

    if (editor_.insertMode) {
      leaveInsertMode();
      if (code == kF3 || code == kIns) continue;
    }
    switch (code) {
      case kTab:
      case kF7:
      case kUp:
      case kF8:
      case kDown:
        return exit_key::kNext;
      case kFieldBackspace:
        if (position_ == 1) return exit_key::kNext;
        position_ = 1;
        place();
        break;
      case kTypeDash:
        type('-');
        break;
      case exit_key::kFieldExit:
      case exit_key::kFieldExit2:
        if (!full()) {
          // the blanks written leave the cursor after the field
          const auto rest = static_cast<std::size_t>(length_ - position_ + 1);
          text_.replace(static_cast<std::size_t>(position_ - 1), std::string::npos, rest, ' ');
          screen_.write(std::string(rest, ' '));
          position_ = length_ + 1;
        }
        return code;
      case exit_key::kEndAsIs:
      case exit_key::kEndTask:
        return code;
      case 22:  // Ctrl+V, Alt+U
      case kBackspace:
      case kLeft:
        if (position_ > 1) {
          --position_;
          place();
        }
        break;
      case kForward:
      case kRight:
        if (position_ < length_) {
          ++position_;
          place();
        }
        break;
      case kAltK:
        toggleLayout();
        break;
      case kF3:
      case kIns:
        if (position_ < length_) {
          editor_.insertMode = true;
          screen_.setCursorShape(CursorShape::kInsert);
        }
        break;
      case kF4:
      case kDel:
        if (!full()) {
          text_.erase(static_cast<std::size_t>(position_ - 1), 1);
          text_ += ' ';
          redrawFrom(position_);
        }
        break;
      default:  // Ctrl+P, Alt+Q, Ctrl+T, Alt+T, Esc and every other key
        break;
    }
  }
}

}  // namespace

char keypadCharacter(char c) {
  std::size_t at = kKeypadFrom.find(c);
  return at == std::string_view::npos ? c : kKeypadTo[at];
}

void initializeFieldEditor(Context& ctx, FieldEditor& editor) {
  editor.keypadLayoutOn = ctx.os.state.readKeypadFlag() == 1;
  editor.insertMode = false;
  ctx.os.screen.setCursorShape(CursorShape::kNormal);
}

int editField(Context& ctx, FieldEditor& editor, std::string& text, int length) {
  text.resize(static_cast<std::size_t>(length), ' ');
  editor.insertMode = false;
  editor.exitKey = Edit(ctx, editor, text, length).run();
  return editor.exitKey;
}

}  // namespace bramble
