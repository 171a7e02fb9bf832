// Keyed input of one fixed-length field, with the conventions of a key-to-disk keyboard, and
// the DEKB keypad layout that turns the right-hand letter keys into a numeric pad.
#pragma once

#include <string>

namespace bramble {

struct Context;

/// Exit codes of an edit: the key that ended it.
namespace exit_key {
inline constexpr int kNext = 0;         ///< Tab, the arrows, F7, F8, Shift+Tab on the first position
inline constexpr int kFieldExit = 18;   ///< Enter, Ctrl+R, Alt+E: the rest of the field blanked
inline constexpr int kEndAsIs = 19;     ///< Ctrl+S, Alt+R: ends without blanking
inline constexpr int kFieldExit2 = 21;  ///< Ctrl+U, Alt+Y: as Enter
inline constexpr int kEndTask = 113;    ///< Alt+F10
}  // namespace exit_key

/// The editor of one run: the keypad layout, kept between runs, and the insert mode of an edit.
struct FieldEditor {
  bool keypadLayoutOn = false;
  bool insertMode = false;
  int exitKey = 0;  ///< the key that ended the last edit
};

/// The text shown at row 21, column 1, while the keypad layout is on.
inline constexpr const char* kKeypadIndicator = "DEKB";

/// Sets the editor up for the run: the keypad layout as the last run left it, the normal cursor.
void initializeFieldEditor(Context& ctx, FieldEditor& editor);

/// The character `c` becomes under the keypad layout.
char keypadCharacter(char c);

/// Edits `text`, shown by the caller at the cursor in the field colour, as a field of `length`
/// positions, until a key ends the edit. `text` is then exactly `length` characters; returns
/// the exit code, also kept in `editor.exitKey`.
int editField(Context& ctx, FieldEditor& editor, std::string& text, int length);

}  // namespace bramble
