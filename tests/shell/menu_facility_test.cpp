/*
 * Tests the menu facility, which lets a page build menus from nodes held as window resources and
 * named by resource ids. Nodes are of the kinds menu, submenu, item, check and separator, each
 * with a string id that menu.get finds anywhere in a tree. Calls create nodes, edit their children
 * and properties, and hand finished menus to a MenuPresenter to show as the window menu, the
 * application menu or a popup; each change to a tree asks the presenter to refresh. The facility
 * limits depth and the number of entries a menu shows, while the tree walks themselves are tested
 * on trees built directly, including very deep ones and ones with shared submenus.
 */
#include <gtest/gtest.h>

#include "plugin_fakes.h"
#include "shell/facilities/facilities.h"
#include "shell/facilities/menu_model.h"
#include "shell/facilities/menu_tree.h"

namespace kelvadra::shell {
namespace {

using nlohmann::json;

// Records what the facility asks to show.
class FakePresenter final : public MenuPresenter {
public:
    // Each override only records its arguments and succeeds, so tests can check what the facility
    // passed on.
    void window_opened(const std::shared_ptr<PluginWindow>& window) override { opened.push_back(window); }
    std::expected<void, std::string> set_window_menu(const std::shared_ptr<PluginWindow>& window,
                                                     std::shared_ptr<MenuNode> menu) override {
        window_menu = {window, std::move(menu)};
        return {};
    }
    void set_app_menu(std::shared_ptr<MenuNode> menu) override { app_menu = std::move(menu); }
    std::expected<void, std::string> popup(const std::shared_ptr<PluginWindow>& window, std::shared_ptr<MenuNode> menu,
                                           std::optional<std::pair<double, double>> at) override {
        popups.push_back({window, std::move(menu), at});
        return {};
    }
    // Counted, so tests can see that tree changes asked for a refresh.
    void refresh() override { ++refreshes; }

    std::vector<std::shared_ptr<PluginWindow>> opened;
    std::pair<std::shared_ptr<PluginWindow>, std::shared_ptr<MenuNode>> window_menu;
    std::shared_ptr<MenuNode> app_menu;
    struct Popup {
        std::shared_ptr<PluginWindow> window;
        std::shared_ptr<MenuNode> menu;
        std::optional<std::pair<double, double>> at;
    };
    std::vector<Popup> popups;
    int refreshes = 0;
};

class Menus : public ::testing::Test {
protected:
    // Both plugins are set up on the one fake host; init on the menu facility is what installs
    // host_->window_opened.
    void SetUp() override {
        menus_->init(*host_);
        resources_->init(*host_);
    }

    Answer send(const std::string& wire, json args) {
        auto& plugin = wire.starts_with("resources.") ? *resources_ : *menus_;
        return send_call(plugin, wire, std::move(args), window_).value();
    }
    // Fails the test when the call is refused, and gives null JSON then, so the caller's checks
    // fail too instead of crashing.
    json value(const std::string& wire, json args) {
        auto answer = send(wire, args);
        EXPECT_TRUE(answer.ok) << wire << " " << args << ": " << answer.text;
        return answer.ok ? json::parse(answer.text) : json();
    }
    // A new node's resource id.
    json make(json args) { return value("menu.new", std::move(args))["rid"]; }

    // The home folder is never used by menus, so a path that does not exist is enough.
    std::unique_ptr<FakeHost> host_ = std::make_unique<FakeHost>("/nonexistent-home");
    std::shared_ptr<FakePresenter> presenter_ = std::make_shared<FakePresenter>();
    std::unique_ptr<Plugin> menus_ = make_menu_facility(presenter_);
    std::unique_ptr<Plugin> resources_ = make_resources_facility();
    std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
};

TEST(MenuAccelerators, AreReadIntoGtkForm) {
    // CmdOrCtrl becomes <Control>, modifiers are matched without regard to case, and key names are
    // rewritten to GTK's: a single letter is lowercased, Enter becomes Return, "+" becomes plus
    // and "/" becomes slash. In "Ctrl++" the last "+" is the key itself.
    const std::pair<const char*, const char*> cases[] = {
        {"CmdOrCtrl+Shift+S", "<Control><Shift>s"}, {"Ctrl+Q", "<Control>q"}, {"alt+F4", "<Alt>F4"},
        {"Super+Enter", "<Super>Return"},           {"Ctrl++", "<Control>plus"}, {"F12", "F12"},
        {"Shift+PageDown", "<Shift>Page_Down"},     {"Ctrl+/", "<Control>slash"},
    };
    for (const auto& [text, gtk] : cases) EXPECT_EQ(parse_accelerator(text), gtk) << text;
    // A trailing "+" or an empty text means no key; a modifier given twice and function keys past
    // F24 are refused, each error quoting the whole text.
    const std::pair<const char*, const char*> bad[] = {
        {"Ctrl+", "cannot read the accelerator \"Ctrl+\": no key"},
        {"Hyper+A", "cannot read the accelerator \"Hyper+A\": unknown modifier \"Hyper\""},
        {"Ctrl+Ctrl+A", "cannot read the accelerator \"Ctrl+Ctrl+A\": \"Ctrl\" is given twice"},
        {"Ctrl+F25", "cannot read the accelerator \"Ctrl+F25\": unknown key \"F25\""},
        {"", "cannot read the accelerator \"\": no key"},
    };
    for (const auto& [text, error] : bad) EXPECT_EQ(parse_accelerator(text), std::unexpected(std::string(error))) << text;
}

TEST_F(Menus, ItemsGoInAndOutInOrderAndKeepTheirIds) {
    json open = make({{"kind", "item"}, {"id", "open"}, {"text", "Open"}});
    json save = make({{"kind", "item"}, {"id", "save"}, {"text", "Save"}});
    json line_made = value("menu.new", {{"kind", "separator"}});
    json line = line_made["rid"];
    // The variable is named quit, but it holds the check item with the id "dark".
    json quit = make({{"kind", "check"}, {"id", "dark"}, {"text", "Dark"}, {"checked", true}});
    json file = make({{"kind", "submenu"}, {"id", "file"}, {"text", "File"}, {"items", {save}}});
    json bar = make({{"kind", "menu"}, {"id", "bar"}, {"items", {file}}});
    // menu.items lists each direct child as {rid, id, kind}; the separator's id was generated, so
    // it is taken from its menu.new answer.
    auto ids = [&](const json& menu) {
        std::vector<std::string> out;
        for (const auto& item : value("menu.items", {{"rid", menu}})) out.push_back(item["id"]);
        return out;
    };
    EXPECT_EQ(value("menu.prepend", {{"rid", file}, {"items", {open}}}), nullptr);
    EXPECT_EQ(value("menu.append", {{"rid", file}, {"items", {line, quit}}}), nullptr);
    EXPECT_EQ(ids(file), (std::vector<std::string>{"open", "save", line_made["id"], "dark"}));
    EXPECT_EQ(value("menu.items", {{"rid", file}})[1], (json{{"rid", save}, {"id", "save"}, {"kind", "item"}}));
    // menu.get searches the whole tree under bar, going into the File submenu, and gives null when
    // no node has the id.
    EXPECT_EQ(value("menu.get", {{"rid", bar}, {"id", "dark"}}), (json{{"rid", quit}, {"id", "dark"}, {"kind", "check"}}));
    EXPECT_EQ(value("menu.get", {{"rid", bar}, {"id", "nothing"}}), nullptr);
    EXPECT_EQ(value("menu.remove", {{"rid", file}, {"item", save}}), nullptr);
    // After save is removed the list is open, separator, dark, so position 2 puts save just before
    // dark.
    EXPECT_EQ(value("menu.insert", {{"rid", file}, {"items", {save}}, {"position", 2}}), nullptr);
    EXPECT_EQ(ids(file), (std::vector<std::string>{"open", line_made["id"], "save", "dark"}));
    // remove_at answers with the entry it took out.
    EXPECT_EQ(value("menu.remove_at", {{"rid", file}, {"position", 0}}), (json{{"rid", open}, {"id", "open"}, {"kind", "item"}}));
    EXPECT_EQ(ids(file), (std::vector<std::string>{line_made["id"], "save", "dark"}));
    // Prepend, append, remove, insert and remove_at each changed a tree, which makes at least five
    // refreshes.
    EXPECT_GE(presenter_->refreshes, 5);
    // An item whose id the page closed is handed out again under a new one.
    EXPECT_TRUE(send("resources.close", {{"rid", save}}).ok);
    json again = value("menu.get", {{"rid", bar}, {"id", "save"}})["rid"];
    EXPECT_NE(again, save);
    EXPECT_EQ(value("menu.text", {{"rid", again}}), "Save");
    // Items made without an id get one of their own.
    json plain = value("menu.new", {{"kind", "item"}, {"text", "x"}});
    json other = value("menu.new", {{"kind", "item"}, {"text", "y"}});
    EXPECT_NE(plain["id"], other["id"]);
}

TEST_F(Menus, PropertiesAreSetAndReadBack) {
    // Any rid that is not an image will do; this one is a menu item.
    json icon = value("menu.new", {{"kind", "item"}})["rid"];  // not an image
    json check = make({{"kind", "check"}, {"text", "Grid"}, {"enabled", false}});
    json item = make({{"kind", "item"}, {"text", "Go"}, {"accelerator", "Ctrl+G"}});
    EXPECT_EQ(value("menu.is_enabled", {{"rid", check}}), false);
    EXPECT_EQ(value("menu.set_enabled", {{"rid", check}, {"enabled", true}}), nullptr);
    EXPECT_EQ(value("menu.is_enabled", {{"rid", check}}), true);
    EXPECT_EQ(value("menu.is_checked", {{"rid", check}}), false);
    EXPECT_EQ(value("menu.set_checked", {{"rid", check}, {"checked", true}}), nullptr);
    EXPECT_EQ(value("menu.is_checked", {{"rid", check}}), true);
    EXPECT_EQ(value("menu.set_text", {{"rid", item}, {"text", "网格"}}), nullptr);
    EXPECT_EQ(value("menu.text", {{"rid", item}}), "网格");
    EXPECT_EQ(value("menu.set_accelerator", {{"rid", item}, {"accelerator", "Alt+X"}}), nullptr);
    // A null accelerator or icon clears it, and is accepted.
    EXPECT_EQ(value("menu.set_accelerator", {{"rid", item}, {"accelerator", nullptr}}), nullptr);
    EXPECT_EQ(value("menu.set_icon", {{"rid", item}, {"icon", nullptr}}), nullptr);
    // The icon is looked up among images, so a menu item's rid is refused as one.
    EXPECT_EQ(send("menu.set_icon", {{"rid", item}, {"icon", icon}}),
              (Answer{false, "invalid args `icon` for command `menu.set_icon`: no image has the resource id " + icon.dump()}));
}

TEST_F(Menus, WrongArgumentsAndWrongKindsAreRefused) {
    json item = make({{"kind", "item"}, {"text", "Go"}});
    json line = make({{"kind", "separator"}});
    json sub = make({{"kind", "submenu"}, {"text", "Sub"}});
    json bar = make({{"kind", "menu"}, {"items", {sub}}});
    json inner = make({{"kind", "submenu"}, {"text", "Inner"}});
    // With inner under sub, adding sub into inner would make a cycle; one of the cases below
    // checks that refusal.
    ASSERT_TRUE(send("menu.append", {{"rid", sub}, {"items", {inner}}}).ok);
    const std::tuple<const char*, json, std::string> cases[] = {
        {"menu.new", {{"kind", "button"}},
         "invalid args `kind` for command `menu.new`: expected one of menu, submenu, item, check, separator, not \"button\""},
        {"menu.new", json::object(), "invalid args `kind` for command `menu.new`: command menu.new missing required key kind"},
        {"menu.new", {{"kind", "separator"}, {"text", "x"}}, "invalid args `text` for command `menu.new`: a separator has no text"},
        {"menu.new", {{"kind", "item"}, {"checked", true}}, "invalid args `checked` for command `menu.new`: only a check item can be checked"},
        {"menu.new", {{"kind", "item"}, {"enabled", "yes"}},
         "invalid args `enabled` for command `menu.new`: invalid type: string \"yes\", expected a boolean"},
        {"menu.new", {{"kind", "item"}, {"accelerator", "Ctrl+Nope"}},
         "invalid args `accelerator` for command `menu.new`: cannot read the accelerator \"Ctrl+Nope\": unknown key \"Nope\""},
        {"menu.new", {{"kind", "item"}, {"items", {item}}}, "invalid args `items` for command `menu.new`: an item has no items"},
        {"menu.append", {{"rid", sub}, {"items", {bar}}}, "invalid args `items` for command `menu.append`: a menu cannot be an item; use a submenu"},
        {"menu.append", {{"rid", inner}, {"items", {sub}}}, "invalid args `items` for command `menu.append`: a submenu cannot contain itself"},
        {"menu.append", {{"rid", sub}, {"items", {4000}}}, "invalid args `items` for command `menu.append`: no menu item has the resource id 4000"},
        {"menu.append", {{"rid", sub}, {"items", "1"}}, "invalid args `items` for command `menu.append`: expected a list of resource ids"},
        {"menu.append", {{"rid", item}, {"items", {line}}}, "an item has no items"},
        {"menu.insert", {{"rid", sub}, {"items", {item}}, {"position", 9}}, "invalid args `position` for command `menu.insert`: 9 is past the end (1)"},
        {"menu.remove", {{"rid", sub}, {"item", item}}, "the item is not in this menu"},
        {"menu.remove_at", {{"rid", sub}, {"position", 1}}, "invalid args `position` for command `menu.remove_at`: 1 is past the end (0)"},
        {"menu.text", {{"rid", line}}, "a separator has no text"},
        {"menu.set_text", {{"rid", item}}, "invalid args `text` for command `menu.set_text`: command menu.set_text missing required key text"},
        {"menu.set_enabled", {{"rid", item}}, "invalid args `enabled` for command `menu.set_enabled`: command menu.set_enabled missing required key enabled"},
        {"menu.is_checked", {{"rid", item}}, "an item cannot be checked"},
        {"menu.set_accelerator", {{"rid", sub}, {"accelerator", "Ctrl+A"}}, "a submenu has no accelerator"},
        {"menu.set_icon", {{"rid", sub}, {"icon", nullptr}}, "a submenu has no icon"},
        {"menu.popup", {{"rid", item}}, "an item has no items"},
        {"menu.popup", {{"rid", bar}, {"at", {1, 2}}}, "invalid args `at` for command `menu.popup`: expected a point {x, y}"},
        {"menu.set_as_window_menu", {{"rid", sub}}, "a submenu cannot be a menu bar"},
        {"menu.set_as_app_menu", {{"rid", item}}, "an item cannot be a menu bar"},
        {"menu.set_as_help_menu", {{"rid", bar}}, "a menu cannot have this role"},
        {"menu.get", {{"rid", 4000}, {"id", "x"}}, "no menu or menu item has the resource id 4000"},
        {"menu.items", {{"rid", "1"}}, "invalid args `rid` for command `menu.items`: invalid type: string \"1\", expected u32"},
    };
    for (const auto& [wire, args, error] : cases) EXPECT_EQ(send(wire, args), (Answer{false, error})) << wire << " " << args;
    // A submenu may take the windows-menu and help-menu roles, though a menu may not take the help
    // role.
    EXPECT_EQ(value("menu.set_as_windows_menu", {{"rid", sub}}), nullptr);
    EXPECT_EQ(value("menu.set_as_help_menu", {{"rid", inner}}), nullptr);
    // menu.set_title is not a command of the facility, so the call does not come back with an
    // answer.
    EXPECT_FALSE(send_call(*menus_, "menu.set_title", {{"rid", item}}, window_));
}

TEST_F(Menus, MenusAreShownAsTheWindowMenuTheApplicationMenuOrAPopup) {
    json bar = make({{"kind", "menu"}});
    // Set by the facility's init; calling it tells the presenter that a window opened.
    ASSERT_TRUE(host_->window_opened);
    host_->window_opened(window_);
    EXPECT_EQ(presenter_->opened.size(), 1u);
    EXPECT_EQ(value("menu.set_as_window_menu", {{"rid", bar}}), nullptr);
    EXPECT_EQ(presenter_->window_menu.first, window_);
    // The presenter gets the same node the window's resources hold under bar, not a copy.
    EXPECT_EQ(presenter_->window_menu.second, window_->resources()->get<MenuNode>(bar));
    EXPECT_EQ(value("menu.set_as_app_menu", {{"rid", bar}}), nullptr);
    EXPECT_EQ(presenter_->app_menu, window_->resources()->get<MenuNode>(bar));
    // A popup point is an object {x, y}; without one the presenter gets nullopt, which leaves the
    // position to it.
    EXPECT_EQ(value("menu.popup", {{"rid", bar}, {"at", {{"x", 10.5}, {"y", 20}}}}), nullptr);
    EXPECT_EQ(value("menu.popup", {{"rid", bar}}), nullptr);
    ASSERT_EQ(presenter_->popups.size(), 2u);
    EXPECT_EQ(presenter_->popups[0].at, std::pair(10.5, 20.0));
    EXPECT_EQ(presenter_->popups[1].at, std::nullopt);
    EXPECT_EQ(presenter_->popups[0].window, window_);
}

TEST_F(Menus, TheDefaultMenuHasTheEditingCommands) {
    // The default menu is one menu holding a single Edit submenu with the standard editing
    // entries.
    json menu = value("menu.default", json::object());
    EXPECT_EQ(menu["kind"], "menu");
    json edit = value("menu.items", {{"rid", menu["rid"]}});
    ASSERT_EQ(edit.size(), 1u);
    EXPECT_EQ(value("menu.text", {{"rid", edit[0]["rid"]}}), "Edit");
    std::vector<std::string> ids;
    for (const auto& item : value("menu.items", {{"rid", edit[0]["rid"]}})) ids.push_back(item["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"undo", "redo", "edit-separator", "cut", "copy", "paste", "select_all"}));
    auto paste = window_->resources()->get<MenuNode>(value("menu.get", {{"rid", menu["rid"]}, {"id", "paste"}})["rid"]);
    // The paste entry is tied to a built-in action, and its accelerator is stored in GTK form.
    EXPECT_EQ(paste->action, MenuAction::Paste);
    EXPECT_EQ(paste->accelerator, "<Control>v");
}

// Closing a menu frees what only it held; a submenu that the page still
// holds, or that another menu shows, keeps its items.
TEST_F(Menus, ClosingAMenuLeavesTheSubmenusHeldElsewhereWhole) {
    auto ids = [&](const json& menu) {
        std::vector<std::string> out;
        for (const auto& item : value("menu.items", {{"rid", menu}})) out.push_back(item["id"]);
        return out;
    };
    const std::vector<std::string> one_item{"open"};
    // Two rounds with fresh nodes each time, so reusing the ids "open" and "file" is fine. In the
    // first round the page still holds the File submenu by its rid. In the second that rid is
    // closed too, and only the other menu still shows it.
    for (bool shown_elsewhere : {false, true}) {
        json open = make({{"kind", "item"}, {"id", "open"}, {"text", "Open"}});
        json file = make({{"kind", "submenu"}, {"id", "file"}, {"text", "File"}, {"items", {open}}});
        json bar = make({{"kind", "menu"}, {"items", {file}}});
        json other = shown_elsewhere ? make({{"kind", "menu"}, {"items", {file}}}) : json();
        // The item's own rid is closed first, so the item is kept alive only by the submenu it is
        // in.
        ASSERT_TRUE(send("resources.close", {{"rid", open}}).ok);
        if (shown_elsewhere) ASSERT_TRUE(send("resources.close", {{"rid", file}}).ok);
        EXPECT_TRUE(send("resources.close", {{"rid", bar}}).ok);
        // In the second round the submenu's old rid is closed, so menu.get hands out a new one
        // through the menu that still shows it.
        json held = shown_elsewhere ? value("menu.get", {{"rid", other}, {"id", "file"}})["rid"] : file;
        EXPECT_EQ(ids(held), one_item) << (shown_elsewhere ? "shown by another menu" : "held by the page");
    }
}

// Trees a page could build without the facility's limits: walks over them
// and their release neither recurse as deep as they nest nor follow every
// path of a shared submenu.
TEST(MenuTrees, AreWalkedAndFreedOnceForEachNode) {
    // Built directly rather than through the facility, so none of its limits apply: 200,000
    // submenus, each the only child of the one above.
    auto chain = std::make_shared<MenuNode>();
    chain->kind = MenuKind::Submenu;
    MenuNode* at = chain.get();
    for (int level = 0; level < 200000; ++level) {
        auto below = std::make_shared<MenuNode>();
        below->kind = MenuKind::Submenu;
        at->children.push_back(below);
        at = below.get();
    }
    // The search has to check every level and fail without using stack for each level.
    EXPECT_EQ(find_menu_item(*chain, "absent"), nullptr);
    // Dropping the top releases the whole chain; a release that recursed once per level would
    // overflow the stack here.
    chain.reset();  // 200,001 levels

    // Each submenu holds the one below twice: 42 nodes, 2^41 paths.
    auto shared = std::make_shared<MenuNode>();
    auto foreign = std::make_shared<MenuNode>();
    for (int level = 0; level < 41; ++level) {
        auto above = std::make_shared<MenuNode>();
        above->kind = MenuKind::Submenu;
        above->children = {shared, shared};
        shared = above;
    }
    // Finishing at all shows that each shared node is visited once, not once for each path to it.
    EXPECT_EQ(find_menu_item(*shared, "absent"), nullptr);
    // foreign appears nowhere in the tree, so the whole tree has to be searched before the answer
    // is false.
    EXPECT_FALSE(menu_contains(*shared, *foreign));
}

TEST_F(Menus, TreesPastTheLimitsAreRefusedAndLeftAsTheyWere) {
    const std::string levels = "menus nest at most 64 levels deep; these items would make 65";
    const std::string shown = "a menu shows at most 10000 items, submenus and separators; these items would make it show more";
    auto refused = [](const std::string& wire, const std::string& why) {
        return Answer{false, "invalid args `items` for command `" + wire + "`: " + why};
    };
    // Built from the bottom: each new submenu holds the chain so far.
    json chain = make({{"kind", "submenu"}, {"text", "1"}});
    // After the loop the chain is 64 levels deep, from its top submenu down to the first one.
    for (int level = 2; level <= 64; ++level) chain = make({{"kind", "submenu"}, {"text", "s"}, {"items", {chain}}});
    // Wrapping the chain once more would make 65 levels.
    EXPECT_EQ(send("menu.new", {{"kind", "submenu"}, {"text", "s"}, {"items", {chain}}}), refused("menu.new", levels));
    json bar = make({{"kind", "menu"}});
    // The menu bar counts as a level too, so putting the 64-level chain into it would also make
    // 65.
    EXPECT_EQ(send("menu.append", {{"rid", bar}, {"items", {chain}}}), refused("menu.append", levels));

    // Built from the top: each append goes one level below the last.
    json top = make({{"kind", "menu"}});
    json deepest = top;
    // The top menu is level 1; each of the 63 submenus appended goes one level below the last,
    // down to level 64.
    for (int level = 2; level <= 64; ++level) {
        json next = make({{"kind", "submenu"}, {"text", "s"}});
        ASSERT_TRUE(send("menu.append", {{"rid", deepest}, {"items", {next}}}).ok) << level;
        deepest = next;
    }
    json one_more = make({{"kind", "item"}, {"text", "x"}});
    // An item is a level as well, so even one item under level 64 is refused.
    EXPECT_EQ(send("menu.insert", {{"rid", deepest}, {"items", {one_more}}, {"position", 0}}), refused("menu.insert", levels));
    // A refused call leaves the tree as it was, with nothing added.
    EXPECT_EQ(value("menu.items", {{"rid", deepest}}), json::array());

    // Each submenu shows the one below twice: 2^(k+1) - 2 items at level k.
    json doubled = make({{"kind", "item"}, {"text", "x"}});
    for (int level = 1; level <= 12; ++level)
        doubled = make({{"kind", "submenu"}, {"text", "s"}, {"items", {doubled, doubled}}});
    // A submenu holding the level-12 one twice would show 2 * (8190 + 1) = 16382 entries, over
    // 10000.
    EXPECT_EQ(send("menu.new", {{"kind", "submenu"}, {"text", "s"}, {"items", {doubled, doubled}}}), refused("menu.new", shown));
    json holder = make({{"kind", "submenu"}, {"text", "s"}});
    EXPECT_EQ(send("menu.prepend", {{"rid", holder}, {"items", {doubled, doubled}}}), refused("menu.prepend", shown));
    // One copy is within the limit: the holder shows 8191.
    ASSERT_TRUE(send("menu.append", {{"rid", holder}, {"items", {doubled}}}).ok);
    // Each copy of holder counts itself and its 8191, so two make 16384 for bar.
    EXPECT_EQ(send("menu.append", {{"rid", bar}, {"items", {holder, holder}}}), refused("menu.append", shown));

    json flat = json::array();
    // Ten thousand separators, each made by its own call.
    for (int i = 0; i < 10000; ++i) flat.push_back(make({{"kind", "separator"}}));
    json full = make({{"kind", "menu"}, {"items", flat}});
    // Exactly 10000 entries are allowed; one more is refused and the menu keeps its 10000.
    EXPECT_EQ(send("menu.append", {{"rid", full}, {"items", {one_more}}}), refused("menu.append", shown));
    EXPECT_EQ(value("menu.items", {{"rid", full}}).size(), 10000u);

    // The deepest chain the limits let through is released as a whole.
    EXPECT_EQ(value("resources.close", {{"rid", top}}), nullptr);
    EXPECT_EQ(value("resources.close", {{"rid", chain}}), nullptr);
}

}  // namespace
}  // namespace kelvadra::shell
