/*
 * Turns the page's menu descriptions into MenuNode values: kind names to MenuKind and back,
 * accelerator text to GTK's form, and a ready-made default menu. parse_accelerator splits its text
 * on "+", sends every part but the last through the modifier names and passes the last part to
 * key_name. default_menu builds its nodes through node() and places them with insert_menu_items,
 * so each child's parents list matches where it sits.
 */
#include "shell/facilities/menu_model.h"

#include "shell/facilities/menu_tree.h"

#include <cctype>
#include <map>

namespace kelvadra::shell {

namespace {

// Shared by menu_kind_named and menu_kind_name. It is a function-local static, so it is built on
// first use and the two lookups always agree.
const std::map<std::string, MenuKind>& kinds() {
    static const std::map<std::string, MenuKind> table = {
        {"menu", MenuKind::Menu},   {"submenu", MenuKind::Submenu},     {"item", MenuKind::Item},
        {"check", MenuKind::Check}, {"separator", MenuKind::Separator},
    };
    return table;
}

// Each byte goes to std::tolower through unsigned char, so bytes above 127 never reach it as
// negative values.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Key names as written in accelerators, to the names GTK knows them by.
std::optional<std::string> key_name(const std::string& key) {
    static const std::map<std::string, std::string> named = {
        {"enter", "Return"},   {"return", "Return"},     {"tab", "Tab"},       {"space", "space"},
        {"backspace", "BackSpace"}, {"delete", "Delete"}, {"escape", "Escape"}, {"esc", "Escape"},
        {"insert", "Insert"},  {"home", "Home"},         {"end", "End"},       {"pageup", "Page_Up"},
        {"pagedown", "Page_Down"}, {"up", "Up"},         {"down", "Down"},     {"left", "Left"},
        {"right", "Right"},    {"plus", "plus"},         {"minus", "minus"},   {"comma", "comma"},
        {"period", "period"},
    };
    // One-character keys never reach the named table or the F-key check. Letters and digits come
    // back lowercased ("S" gives "s"), the listed punctuation comes back by its GTK name, and
    // anything else is unknown.
    if (key.size() == 1) {
        unsigned char c = static_cast<unsigned char>(key[0]);
        if (std::isalnum(c)) return std::string(1, static_cast<char>(std::tolower(c)));
        static const std::map<char, std::string> punctuation = {
            {'+', "plus"}, {'-', "minus"}, {'=', "equal"}, {',', "comma"}, {'.', "period"}, {'/', "slash"},
            {';', "semicolon"}, {'[', "bracketleft"}, {']', "bracketright"},
        };
        if (auto it = punctuation.find(key[0]); it != punctuation.end()) return it->second;
        return std::nullopt;
    }
    // Longer names are matched without regard to case, so "PageUp", "pageup" and "PAGEUP" all give
    // "Page_Up".
    auto name = lower(key);
    if (auto it = named.find(name); it != named.end()) return it->second;
    // F keys: "F5" becomes "f5", std::stoi reads "5" with used = 1 = size - 1, and the result is
    // "F5". "F1x" stops with used = 1 against 2 and is refused, "F25" is out of range, and "Fx"
    // makes stoi throw, which is caught.
    if (name.size() >= 2 && name[0] == 'f') {
        try {
            std::size_t used = 0;
            int number = std::stoi(name.substr(1), &used);
            if (used == name.size() - 1 && number >= 1 && number <= 24) return "F" + std::to_string(number);
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

// A fresh node with no children and no parents; callers place it with insert_menu_items.
std::shared_ptr<MenuNode> node(MenuKind kind, std::string id, std::string text = {}) {
    auto made = std::make_shared<MenuNode>();
    made->kind = kind;
    made->id = std::move(id);
    made->text = std::move(text);
    return made;
}

}  // namespace

// Matching is exact and case-sensitive, so "Item" is not a kind.
std::optional<MenuKind> menu_kind_named(const std::string& name) {
    auto it = kinds().find(name);
    if (it == kinds().end()) return std::nullopt;
    return it->second;
}

// A linear search of the same table by value; it gives an empty string for a kind the table lacks.
std::string menu_kind_name(MenuKind kind) {
    for (const auto& [name, value] : kinds())
        if (value == kind) return name;
    return {};
}

bool has_children(MenuKind kind) { return kind == MenuKind::Menu || kind == MenuKind::Submenu; }

// Worked splits: "Ctrl+Shift+S" gives ["Ctrl", "Shift", "S"], and "Ctrl++" gives ["Ctrl", "+"].
// "Ctrl+" leaves an empty last part, and "" gives a single empty part, so both end in "no key".
std::expected<std::string, std::string> parse_accelerator(const std::string& text) {
    auto bad = [&](const std::string& why) { return std::unexpected("cannot read the accelerator \"" + text + "\": " + why); };
    std::vector<std::string> parts;
    std::size_t start = 0;
    // A trailing "+" after a "+" is the plus key itself ("Ctrl++").
    while (start <= text.size()) {
        auto plus = text.find('+', start);
        if (plus == start && plus + 1 == text.size()) {
            parts.push_back("+");
            break;
        }
        if (plus == std::string::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, plus - start));
        start = plus + 1;
    }
    std::string modifiers;
    // Every part but the last must be a modifier. Both "Cmd"/"Command" and "Ctrl" give <Control>,
    // so "Ctrl+Cmd+S" is refused as given twice. Modifiers come out in the order they are written.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto name = lower(parts[i]);
        std::string gtk;
        if (name == "ctrl" || name == "control" || name == "cmdorctrl" || name == "commandorcontrol" ||
            name == "cmd" || name == "command")
            gtk = "<Control>";
        else if (name == "shift")
            gtk = "<Shift>";
        else if (name == "alt" || name == "option")
            gtk = "<Alt>";
        else if (name == "super" || name == "meta")
            gtk = "<Super>";
        else
            return bad("unknown modifier \"" + parts[i] + "\"");
        if (modifiers.find(gtk) != std::string::npos) return bad("\"" + parts[i] + "\" is given twice");
        modifiers += gtk;
    }
    // This check runs only after the modifiers, so "Foo+" reports the unknown modifier and not the
    // missing key.
    if (parts.empty() || parts.back().empty()) return bad("no key");
    auto key = key_name(parts.back());
    if (!key) return bad("unknown key \"" + parts.back() + "\"");
    // For example, "CmdOrCtrl+Shift+S" gives "<Control><Shift>s", and "Alt+F4" gives "<Alt>F4".
    return modifiers + *key;
}

// The accelerators in this table are already in GTK form and do not go through parse_accelerator.
// An entry with a null id stands for a separator.
std::shared_ptr<MenuNode> default_menu() {
    struct Entry {
        const char* id;
        const char* text;
        const char* accelerator;
        MenuAction action;
    };
    static const Entry entries[] = {
        {"undo", "Undo", "<Control>z", MenuAction::Undo},
        {"redo", "Redo", "<Control><Shift>z", MenuAction::Redo},
        {nullptr, nullptr, nullptr, MenuAction::None},
        {"cut", "Cut", "<Control>x", MenuAction::Cut},
        {"copy", "Copy", "<Control>c", MenuAction::Copy},
        {"paste", "Paste", "<Control>v", MenuAction::Paste},
        {"select_all", "Select All", "<Control>a", MenuAction::SelectAll},
    };
    std::vector<std::shared_ptr<MenuNode>> items;
    for (const auto& entry : entries) {
        if (!entry.id) {
            // Only the one separator exists in the table, so the fixed id does not repeat.
            items.push_back(node(MenuKind::Separator, "edit-separator"));
            continue;
        }
        auto item = node(MenuKind::Item, entry.id, entry.text);
        item->accelerator = entry.accelerator;
        item->action = entry.action;
        items.push_back(item);
    }
    auto edit = node(MenuKind::Submenu, "edit", "Edit");
    (void)insert_menu_items(*edit, 0, items);  // far within the limits
    // The root Menu holds the single Edit submenu. Inserting it puts the root in edit's parents
    // list, so the tree walks can reach the root from below.
    auto menu = node(MenuKind::Menu, "default");
    (void)insert_menu_items(*menu, 0, {edit});
    return menu;
}

}  // namespace kelvadra::shell
