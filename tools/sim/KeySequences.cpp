#include "KeySequences.h"

#include <cwchar>
#include <map>

namespace tvout {
namespace sim {

namespace {

const wchar_t kEsc = 0x1b;

// A modifier parameter is 1 + the keys held: 1 Shift, 2 Alt, 4 Ctrl.
const int kAlt = 2, kCtrl = 4;
const int kModifiers[] = {2, 3, 4, 5, 6, 7, 8};

// Left and Right with Ctrl or Alt go by words, as Meta-B and Meta-F do, and so
// does Delete; any other modifier leaves a key's action as it is.
KeyAction modified(KeyAction action, int modifier) {
    if (!((modifier - 1) & (kAlt | kCtrl))) return action;
    switch (action) {
        case KeyAction::Left:
            return KeyAction::WordLeft;
        case KeyAction::Right:
            return KeyAction::WordRight;
        case KeyAction::Delete:
            return KeyAction::DeleteWord;
        default:
            return action;
    }
}

std::vector<KeySequence> makeTable() {
    std::vector<KeySequence> table;
    // Keys that end in a letter: ESC [ X and ESC O X bare, ESC [ 1 ; M X with
    // modifier M. E is the keypad's middle key, P to S are F1 to F4, Z is Shift-Tab.
    const std::pair<char, KeyAction> kLetters[] = {
        {'A', KeyAction::Up},     {'B', KeyAction::Down},   {'C', KeyAction::Right},
        {'D', KeyAction::Left},   {'H', KeyAction::Home},   {'F', KeyAction::End},
        {'E', KeyAction::Ignore}, {'P', KeyAction::Ignore}, {'Q', KeyAction::Ignore},
        {'R', KeyAction::Ignore}, {'S', KeyAction::Ignore}, {'Z', KeyAction::Ignore},
    };
    for (const auto& [letter, action] : kLetters) {
        table.push_back({std::string("\x1b[") + letter, action});
        if (letter != 'Z') table.push_back({std::string("\x1bO") + letter, action});
        for (int m : kModifiers)
            table.push_back({"\x1b[1;" + std::to_string(m) + letter, modified(action, m)});
    }
    // Keys that end in "~": ESC [ N ~, ESC [ N ; M ~ with modifier M, and rxvt's
    // ESC [ N ^ (Ctrl), ESC [ N $ (Shift) and ESC [ N @ (Ctrl-Shift). Home and End
    // are 1 and 4 on the Linux console, tmux and screen, 7 and 8 on rxvt; 2 is
    // Insert, 5 and 6 Page Up and Down, 11 on the function keys.
    const std::pair<int, KeyAction> kNumbers[] = {
        {1, KeyAction::Home},    {2, KeyAction::Ignore},  {3, KeyAction::Delete},
        {4, KeyAction::End},     {5, KeyAction::Ignore},  {6, KeyAction::Ignore},
        {7, KeyAction::Home},    {8, KeyAction::End},     {11, KeyAction::Ignore},
        {12, KeyAction::Ignore}, {13, KeyAction::Ignore}, {14, KeyAction::Ignore},
        {15, KeyAction::Ignore}, {17, KeyAction::Ignore}, {18, KeyAction::Ignore},
        {19, KeyAction::Ignore}, {20, KeyAction::Ignore}, {21, KeyAction::Ignore},
        {23, KeyAction::Ignore}, {24, KeyAction::Ignore}, {25, KeyAction::Ignore},
        {26, KeyAction::Ignore}, {28, KeyAction::Ignore}, {29, KeyAction::Ignore},
        {31, KeyAction::Ignore}, {32, KeyAction::Ignore}, {33, KeyAction::Ignore},
        {34, KeyAction::Ignore},
    };
    for (const auto& [number, action] : kNumbers) {
        const std::string start = "\x1b[" + std::to_string(number);
        table.push_back({start + "~", action});
        for (int m : kModifiers)
            table.push_back({start + ";" + std::to_string(m) + "~", modified(action, m)});
        table.push_back({start + "^", modified(action, 1 + kCtrl)});
        table.push_back({start + "$", action});
        table.push_back({start + "@", modified(action, 1 + kCtrl)});
    }
    // The Linux console's F1 to F5.
    for (char c = 'A'; c <= 'E'; ++c)
        table.push_back({std::string("\x1b[[") + c, KeyAction::Ignore});
    // rxvt's arrows with Ctrl (ESC O a to d) and with Shift (ESC [ a to d).
    const KeyAction kArrows[] = {KeyAction::Up, KeyAction::Down, KeyAction::Right, KeyAction::Left};
    for (int i = 0; i < 4; ++i) {
        table.push_back({std::string("\x1bO") + char('a' + i), modified(kArrows[i], 1 + kCtrl)});
        table.push_back({std::string("\x1b[") + char('a' + i), kArrows[i]});
    }
    return table;
}

// An Alt key sent as ESC before the key's own sequence, as the sequence with
// the Alt modifier: ESC [ X and ESC O X become ESC [ 1 ; 3 X, ESC [ N ~ becomes
// ESC [ N ; 3 ~. One that carries a modifier already stays as it is.
std::wstring withAlt(const std::wstring& keys) {
    if (keys.find(L';') != std::wstring::npos) return keys;
    const wchar_t last = keys.back();
    if (keys.size() == 3) return std::wstring(L"\x1b[1;3") + last;
    if (last == L'~') return keys.substr(0, keys.size() - 1) + L";3~";
    return keys;
}

}  // namespace

const wchar_t kMetaKeys[] = L"fFbBdD\x7f\x08";

const std::vector<KeySequence>& keySequences() {
    static const std::vector<KeySequence> table = makeTable();
    return table;
}

bool keyAction(const std::wstring& keys, KeyAction* action) {
    static const std::map<std::wstring, KeyAction> actions = [] {
        std::map<std::wstring, KeyAction> byKeys;
        for (const KeySequence& k : keySequences())
            byKeys.emplace(std::wstring(k.keys.begin(), k.keys.end()), k.action);
        return byKeys;
    }();
    auto found = actions.find(keys);
    if (found == actions.end()) return false;
    *action = found->second;
    return true;
}

int readEscapeSequence(const NextKey& next, std::wstring* keys, wchar_t* again) {
    keys->clear();
    *again = 0;
    wchar_t c = 0;
    int got = next(&c);
    if (got != 1) return got;
    // ESC ESC: Alt held with a key that sends an ESC of its own (rxvt, and
    // terminals that send Alt as ESC).
    bool alt = false;
    while (c == kEsc) {
        alt = true;
        if ((got = next(&c)) != 1) return got;
    }
    if (c != L'[' && c != L'O') {
        if (c != 0 && std::wcschr(kMetaKeys, c))
            *keys = {kEsc, c};
        else if (c < 0x20)
            *again = c;  // a key of its own after a lone ESC: Enter, ^G
        return 1;
    }
    std::wstring sequence = {kEsc, c};
    for (;;) {
        if ((got = next(&c)) != 1) return got;
        if (c < 0x20 || c >= 0x7f) {
            *again = c;
            return 1;
        }
        sequence += c;
        if (c >= 0x30 && c <= 0x3f) continue;  // a parameter: digits and ;
        if (sequence == L"\x1b[[") continue;   // the Linux console's F1 to F5 take one more
        break;                                 // the final byte
    }
    if (alt) sequence = withAlt(sequence);
    KeyAction action;
    if (keyAction(sequence, &action)) *keys = sequence;
    return 1;
}

}  // namespace sim
}  // namespace tvout
