#pragma once

// The keys a terminal sends as escape sequences (arrows, Home, End, Delete,
// Insert, the page and function keys, each with its modifiers, in the forms of
// xterm, tmux and screen, rxvt and the Linux console) and what the prompt does
// with each. A sequence is read whole before the editor sees any of it: the
// editor matches keys a code point at a time and, on one it does not know,
// drops what it read so far and types the rest into the line (End as "~").

#include <functional>
#include <string>
#include <vector>

namespace tvout {
namespace sim {

enum class KeyAction {
    Left,
    Right,
    WordLeft,
    WordRight,
    Up,
    Down,
    Home,
    End,
    Delete,
    DeleteWord,
    Ignore,  // Insert, the page and function keys: bound, so that they type nothing
};

struct KeySequence {
    std::string keys;  // from its ESC on
    KeyAction action;
};

// Every sequence the prompt binds, each once.
const std::vector<KeySequence>& keySequences();

// The action of a whole sequence; false when the prompt does not bind it.
bool keyAction(const std::wstring& keys, KeyAction* action);

// The next key from the terminal: 1 with the key, else what to hand the editor
// (0 at the end of input, -1 with errno set).
using NextKey = std::function<int(wchar_t*)>;

// After an ESC from the terminal, reads the rest of its sequence with `next`
// and gives the keys the editor is to see in `keys`: a sequence the prompt
// binds whole, with its ESC; an Alt key sent as ESC before the key's own
// sequence as that key's Alt form; ESC and a key the prompt binds with Meta as
// they are (Meta-F, `kMetaKeys`); nothing for a sequence it does not bind (an
// Alt-X, or an ESC and a letter in pasted text, would reach the editor's own
// commands). A control character inside a
// sequence ends it unseen and comes back in `again`, to be read as a key of its
// own (an ESC starting another sequence, ^G ending a search). Returns 1, or
// what `next` returned when it gave no key (the sequence so far is dropped).
int readEscapeSequence(const NextKey& next, std::wstring* keys, wchar_t* again);

// The keys the prompt binds after an ESC, as Meta: the word moves and deletes
// (F, B, D in either case; Backspace as DEL or ^H).
extern const wchar_t kMetaKeys[];

}  // namespace sim
}  // namespace tvout
