/*
 * Serves the page's "menu" commands on a tree of shared MenuNode objects kept in the calling
 * page's resource table. handle finds the command by name in a fixed table, points table_ at the
 * calling page's table while the command runs, and turns the command's outcome into a resolve or a
 * reject. Commands that change a node tell the presenter to refresh, and attaching, popping up or
 * showing menus is left to the presenter, which also hears of each window the host opens. Nodes
 * are given resource ids lazily by describe.
 */
#include <limits>

#include "shell/facilities/facilities.h"
#include "shell/facilities/menu_model.h"
#include "shell/facilities/menu_tree.h"
#include "shell/plugin_args.h"

namespace kelvadra::shell {

namespace {

using nlohmann::json;
using Node = std::shared_ptr<MenuNode>;
using Outcome = std::expected<json, std::string>;

constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();

// "an item", for messages.
std::string a_kind(MenuKind kind) {
    // Every case returns; the line after the switch covers values outside the listed kinds.
    switch (kind) {
    case MenuKind::Menu: return "a menu";
    case MenuKind::Submenu: return "a submenu";
    case MenuKind::Item: return "an item";
    case MenuKind::Check: return "a check item";
    case MenuKind::Separator: return "a separator";
    }
    return "a node";
}

// Separators and menus carry no text. This set also decides which kinds may be enabled or
// disabled.
bool has_text(MenuKind kind) { return kind == MenuKind::Submenu || kind == MenuKind::Item || kind == MenuKind::Check; }

const json* member(const json& args, const char* key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    // A key present as JSON null counts as absent, so "accelerator": null or "icon": null is read
    // as not given.
    return it == args.end() || it->is_null() ? nullptr : &*it;
}

class MenuFacility final : public Plugin {
public:
    explicit MenuFacility(std::shared_ptr<MenuPresenter> presenter) : presenter_(std::move(presenter)) {}

    std::string name() const override { return "menu"; }

    void init(PluginHost& host) override {
        host.on_own_windows([presenter = presenter_](const std::shared_ptr<PluginWindow>& window) {
            presenter->window_opened(window);
        });
    }

    bool handle(PluginCall& call) override {
        using Command = Outcome (MenuFacility::*)(PluginCall&);
        static const std::pair<const char*, Command> commands[] = {
            {"new", &MenuFacility::make},
            {"append", &MenuFacility::append},
            {"prepend", &MenuFacility::prepend},
            {"insert", &MenuFacility::insert},
            {"remove", &MenuFacility::remove},
            {"remove_at", &MenuFacility::remove_at},
            {"items", &MenuFacility::items},
            {"get", &MenuFacility::get},
            {"popup", &MenuFacility::popup},
            {"default", &MenuFacility::make_default},
            {"set_as_app_menu", &MenuFacility::set_as_app_menu},
            {"set_as_window_menu", &MenuFacility::set_as_window_menu},
            {"text", &MenuFacility::text},
            {"set_text", &MenuFacility::set_text},
            {"is_enabled", &MenuFacility::is_enabled},
            {"set_enabled", &MenuFacility::set_enabled},
            {"is_checked", &MenuFacility::is_checked},
            {"set_checked", &MenuFacility::set_checked},
            {"set_accelerator", &MenuFacility::set_accelerator},
            {"set_icon", &MenuFacility::set_icon},
            {"set_as_windows_menu", &MenuFacility::set_as_windows_menu},
            {"set_as_help_menu", &MenuFacility::set_as_help_menu},
        };
        for (const auto& [name, command] : commands) {
            // A linear scan over the small command table; the first name that matches runs.
            if (call.command != name) continue;
            // Set before and cleared after every command, failing or not, so describe and the
            // argument readers always use the calling page's table and hold no table between
            // calls.
            table_ = call.window->resources();
            auto outcome = (this->*command)(call);
            table_.reset();
            if (!outcome) return reject_call(call, outcome.error());
            return resolve_call(call, *outcome);
        }
        return false;
    }

private:
    // What the page gets for a node; a node whose id was closed gets a new one.
    json describe(const Node& node) {
        // Commands run on the UI thread, where pages are replaced: the
        // calling page's table is open, and 0 is never an id.
        if (node->rid == 0 || table_->get<MenuNode>(node->rid) != node) node->rid = table_->add(node).value_or(0);
        return {{"rid", node->rid}, {"id", node->id}, {"kind", menu_kind_name(node->kind)}};
    }

    std::expected<Node, std::string> node_arg(const PluginCall& call, const char* key) {
        auto rid = unsigned_arg(call.args, key, call.wire_name, u32_max, "u32");
        if (!rid) return std::unexpected(rid.error());
        auto node = table_->get<MenuNode>(ResourceId(*rid));
        // get<MenuNode> yields nothing for an unknown id as well as for an id that holds another
        // type, such as an Image.
        if (!node) return std::unexpected("no menu or menu item has the resource id " + std::to_string(*rid));
        return node;
    }

    // The node named by "rid", which must be of a kind that `fits`.
    template <typename Fits>
    std::expected<Node, std::string> node_with(const PluginCall& call, Fits fits, const std::string& lacks) {
        auto node = node_arg(call, "rid");
        if (!node) return node;
        // Yields texts such as "a separator has no text".
        if (!fits((*node)->kind)) return std::unexpected(a_kind((*node)->kind) + " " + lacks);
        return node;
    }

    std::expected<Node, std::string> menu_arg(const PluginCall& call) {
        // Only kinds for which has_children holds are accepted.
        return node_with(call, has_children, "has no items");
    }

    // Items to put into `menu`: menus themselves and nodes that contain
    // `menu` are refused.
    std::expected<std::vector<Node>, std::string> items_arg(const PluginCall& call, const MenuNode* menu) {
        const json* list = member(call.args, "items");
        auto bad = [&](const std::string& why) { return std::unexpected(invalid_args("items", call.wire_name, why)); };
        if (!list || !list->is_array()) return bad("expected a list of resource ids");
        std::vector<Node> nodes;
        for (const auto& entry : *list) {
            // Only unsigned JSON numbers that fit in u32 are looked up; strings, negatives and
            // larger numbers fail as unknown ids.
            auto node = entry.is_number_unsigned() && entry.get<std::uint64_t>() <= u32_max
                            ? table_->get<MenuNode>(entry.get<ResourceId>())
                            : nullptr;
            if (!node) return bad("no menu item has the resource id " + entry.dump());
            if (node->kind == MenuKind::Menu) return bad("a menu cannot be an item; use a submenu");
            // Checks whether node contains menu, which would build a cycle. make passes null
            // because a node that is just being made cannot be inside one of its items.
            if (menu && menu_contains(*node, *menu)) return bad("a submenu cannot contain itself");
            nodes.push_back(std::move(node));
        }
        return nodes;
    }

    std::expected<std::size_t, std::string> position_arg(const PluginCall& call, std::size_t end) {
        auto position = unsigned_arg(call.args, "position", call.wire_name, u32_max, "u32");
        if (!position) return std::unexpected(position.error());
        // end is the largest allowed position. With three children, insert passes 3 and accepts 0
        // to 3, while remove_at passes 2 and accepts 0 to 2.
        if (*position > end)
            return std::unexpected(invalid_args("position", call.wire_name,
                                                std::to_string(*position) + " is past the end (" + std::to_string(end) + ")"));
        return std::size_t(*position);
    }

    std::expected<std::optional<std::string>, std::string> accelerator_arg(const PluginCall& call) {
        const json* given = member(call.args, "accelerator");
        // Absent or null gives no accelerator; set_accelerator stores that as an empty string,
        // which clears it.
        if (!given) return std::nullopt;
        auto text = string_arg(call.args, "accelerator", call.wire_name);
        if (!text) return std::unexpected(text.error());
        auto parsed = parse_accelerator(*text);
        if (!parsed) return std::unexpected(invalid_args("accelerator", call.wire_name, parsed.error()));
        return *parsed;
    }

    std::expected<std::shared_ptr<Image>, std::string> icon_arg(const PluginCall& call) {
        // Absent or null gives a null image rather than an error, so set_icon can clear the icon.
        if (!member(call.args, "icon")) return nullptr;
        auto rid = unsigned_arg(call.args, "icon", call.wire_name, u32_max, "u32");
        if (!rid) return std::unexpected(rid.error());
        auto image = table_->get<Image>(ResourceId(*rid));
        if (!image) return std::unexpected(invalid_args("icon", call.wire_name, "no image has the resource id " + std::to_string(*rid)));
        return image;
    }

    Outcome changed() {
        presenter_->refresh();
        // Answers JSON null after the presenter redraws.
        return nullptr;
    }

    Outcome make(PluginCall& call) {
        auto kind_name = string_arg(call.args, "kind", call.wire_name);
        if (!kind_name) return std::unexpected(kind_name.error());
        auto kind = menu_kind_named(*kind_name);
        // Kind names come from menu_kind_named; any other text is refused with the accepted list.
        if (!kind)
            return std::unexpected(invalid_args("kind", call.wire_name,
                                                "expected one of menu, submenu, item, check, separator, not \"" + *kind_name + "\""));
        auto node = std::make_shared<MenuNode>();
        node->kind = *kind;
        if (member(call.args, "id")) {
            auto id = string_arg(call.args, "id", call.wire_name);
            if (!id) return std::unexpected(id.error());
            node->id = *id;
        } else {
            // The counter belongs to the facility, not to a page, so generated ids such as
            // "item-1" and "item-2" never repeat across pages while it lives.
            node->id = "item-" + std::to_string(next_id_++);
        }
        if (member(call.args, "text")) {
            if (!has_text(*kind)) return std::unexpected(invalid_args("text", call.wire_name, a_kind(*kind) + " has no text"));
            auto text = string_arg(call.args, "text", call.wire_name);
            if (!text) return std::unexpected(text.error());
            node->text = *text;
        }
        auto enabled = bool_arg(call.args, "enabled", call.wire_name, true);
        if (!enabled) return std::unexpected(enabled.error());
        node->enabled = *enabled;
        auto checked = bool_arg(call.args, "checked", call.wire_name, false);
        if (!checked) return std::unexpected(checked.error());
        // Order matters for messages: each property is checked against the kind only after its own
        // value has been read and found well formed.
        if (*checked && *kind != MenuKind::Check)
            return std::unexpected(invalid_args("checked", call.wire_name, "only a check item can be checked"));
        node->checked = *checked;
        auto accelerator = accelerator_arg(call);
        if (!accelerator) return std::unexpected(accelerator.error());
        if (*accelerator && *kind != MenuKind::Item && *kind != MenuKind::Check)
            return std::unexpected(invalid_args("accelerator", call.wire_name, a_kind(*kind) + " has no accelerator"));
        node->accelerator = accelerator->value_or("");
        auto icon = icon_arg(call);
        if (!icon) return std::unexpected(icon.error());
        if (*icon && *kind != MenuKind::Item)
            return std::unexpected(invalid_args("icon", call.wire_name, "only an item has an icon"));
        node->icon = *icon;
        if (member(call.args, "items")) {
            if (!has_children(*kind)) return std::unexpected(invalid_args("items", call.wire_name, a_kind(*kind) + " has no items"));
            auto items = items_arg(call, nullptr);
            if (!items) return std::unexpected(items.error());
            // The new node has no children yet, so position 0 is also its end.
            auto added = insert_menu_items(*node, 0, *items);
            if (!added) return std::unexpected(invalid_args("items", call.wire_name, added.error()));
        }
        return describe(node);
    }

    Outcome add_items(PluginCall& call, std::optional<std::size_t> fixed_position) {
        auto menu = menu_arg(call);
        if (!menu) return std::unexpected(menu.error());
        auto items = items_arg(call, menu->get());
        if (!items) return std::unexpected(items.error());
        auto& children = (*menu)->children;
        // Defaults to the end, which is what append gets. prepend fixes 0, and insert, which also
        // passes no fixed position, is recognised by the command name and reads "position".
        std::size_t position = children.size();
        if (fixed_position) {
            position = *fixed_position;
        } else if (call.command == "insert") {
            auto given = position_arg(call, children.size());
            if (!given) return std::unexpected(given.error());
            position = *given;
        }
        auto added = insert_menu_items(**menu, position, *items);
        if (!added) return std::unexpected(invalid_args("items", call.wire_name, added.error()));
        return changed();
    }

    Outcome append(PluginCall& call) { return add_items(call, std::nullopt); }
    Outcome prepend(PluginCall& call) { return add_items(call, 0); }
    Outcome insert(PluginCall& call) { return add_items(call, std::nullopt); }

    Outcome remove(PluginCall& call) {
        auto menu = menu_arg(call);
        if (!menu) return std::unexpected(menu.error());
        auto item = node_arg(call, "item");
        if (!item) return std::unexpected(item.error());
        auto& children = (*menu)->children;
        // Compares shared pointers, so only the very node in this menu matches, not one with the
        // same id.
        auto found = std::find(children.begin(), children.end(), *item);
        if (found == children.end()) return std::unexpected("the item is not in this menu");
        erase_menu_item(**menu, std::size_t(found - children.begin()));
        return changed();
    }

    Outcome remove_at(PluginCall& call) {
        auto menu = menu_arg(call);
        if (!menu) return std::unexpected(menu.error());
        auto& children = (*menu)->children;
        // An empty menu is refused first, because size() - 1 would wrap to the largest size_t.
        if (children.empty()) return std::unexpected("the menu has no items");
        auto position = position_arg(call, children.size() - 1);
        if (!position) return std::unexpected(position.error());
        Node removed = erase_menu_item(**menu, *position);
        // Its result, always JSON null, is dropped; the page gets the removed node, whose rid
        // describe renews if it was closed.
        changed();
        return describe(removed);
    }

    Outcome items(PluginCall& call) {
        auto menu = menu_arg(call);
        if (!menu) return std::unexpected(menu.error());
        json list = json::array();
        // Describing each child may assign ids to children that never had one.
        for (const auto& child : (*menu)->children) list.push_back(describe(child));
        return list;
    }

    Outcome get(PluginCall& call) {
        auto menu = menu_arg(call);
        if (!menu) return std::unexpected(menu.error());
        auto id = string_arg(call.args, "id", call.wire_name);
        if (!id) return std::unexpected(id.error());
        auto found = find_menu_item(**menu, *id);
        // An id that is not found answers JSON null rather than an error.
        return found ? describe(found) : json(nullptr);
    }

    Outcome popup(PluginCall& call) {
        auto menu = menu_arg(call);
        if (!menu) return std::unexpected(menu.error());
        std::optional<std::pair<double, double>> at;
        if (const json* point = member(call.args, "at")) {
            auto number = [&](const char* key) { return point->is_object() && point->contains(key) && (*point)[key].is_number(); };
            // Both x and y must be present and numeric; without "at", the presenter gets no point.
            if (!number("x") || !number("y")) return std::unexpected(invalid_args("at", call.wire_name, "expected a point {x, y}"));
            at = std::pair((*point)["x"].get<double>(), (*point)["y"].get<double>());
        }
        auto shown = presenter_->popup(call.window, *menu, at);
        if (!shown) return std::unexpected(shown.error());
        return nullptr;
    }

    Outcome make_default(PluginCall&) { return describe(default_menu()); }

    Outcome set_as_app_menu(PluginCall& call) {
        // Only a top-level menu may be a menu bar; submenus are refused with "a submenu cannot be
        // a menu bar".
        auto menu = node_with(call, [](MenuKind kind) { return kind == MenuKind::Menu; }, "cannot be a menu bar");
        if (!menu) return std::unexpected(menu.error());
        presenter_->set_app_menu(*menu);
        return nullptr;
    }

    Outcome set_as_window_menu(PluginCall& call) {
        auto menu = node_with(call, [](MenuKind kind) { return kind == MenuKind::Menu; }, "cannot be a menu bar");
        if (!menu) return std::unexpected(menu.error());
        auto shown = presenter_->set_window_menu(call.window, *menu);
        if (!shown) return std::unexpected(shown.error());
        return nullptr;
    }

    Outcome text(PluginCall& call) {
        auto node = node_with(call, has_text, "has no text");
        if (!node) return std::unexpected(node.error());
        return (*node)->text;
    }

    Outcome set_text(PluginCall& call) {
        auto node = node_with(call, has_text, "has no text");
        if (!node) return std::unexpected(node.error());
        auto text = string_arg(call.args, "text", call.wire_name);
        if (!text) return std::unexpected(text.error());
        (*node)->text = *text;
        return changed();
    }

    // A yes-or-no property: "enabled" of items and submenus, "checked" of check items.
    struct Flag {
        bool (*fits)(MenuKind);
        const char* lacks;
        bool MenuNode::*member;
        const char* key;
    };
    // Enabling follows has_text: submenus, items and check items.
    static constexpr Flag enabled_flag{has_text, "cannot be disabled", &MenuNode::enabled, "enabled"};
    static bool is_check(MenuKind kind) { return kind == MenuKind::Check; }
    static constexpr Flag checked_flag{is_check, "cannot be checked", &MenuNode::checked, "checked"};

    Outcome read_flag(PluginCall& call, const Flag& flag) {
        auto node = node_with(call, flag.fits, flag.lacks);
        if (!node) return std::unexpected(node.error());
        return (**node).*flag.member;
    }

    Outcome write_flag(PluginCall& call, const Flag& flag) {
        auto node = node_with(call, flag.fits, flag.lacks);
        if (!node) return std::unexpected(node.error());
        // Unlike make, where a missing flag takes a default, the setters require the key to be
        // present.
        auto value = required_bool(call, flag.key);
        if (!value) return std::unexpected(value.error());
        (**node).*flag.member = *value;
        return changed();
    }

    Outcome is_enabled(PluginCall& call) { return read_flag(call, enabled_flag); }
    Outcome set_enabled(PluginCall& call) { return write_flag(call, enabled_flag); }
    Outcome is_checked(PluginCall& call) { return read_flag(call, checked_flag); }
    Outcome set_checked(PluginCall& call) { return write_flag(call, checked_flag); }

    Outcome set_accelerator(PluginCall& call) {
        auto node = node_with(call, [](MenuKind kind) { return kind == MenuKind::Item || kind == MenuKind::Check; },
                              "has no accelerator");
        if (!node) return std::unexpected(node.error());
        auto accelerator = accelerator_arg(call);  // null removes it
        if (!accelerator) return std::unexpected(accelerator.error());
        (*node)->accelerator = accelerator->value_or("");
        return changed();
    }

    Outcome set_icon(PluginCall& call) {
        auto node = node_with(call, [](MenuKind kind) { return kind == MenuKind::Item; }, "has no icon");
        if (!node) return std::unexpected(node.error());
        auto icon = icon_arg(call);  // null removes it
        if (!icon) return std::unexpected(icon.error());
        (*node)->icon = *icon;
        return changed();
    }

    // A windows or help menu is one that the system itself fills; GTK has
    // none, so the submenu is checked and stays an ordinary submenu.
    Outcome accept_submenu_role(PluginCall& call) {
        // The command only checks that the node is a submenu and otherwise answers JSON null,
        // changing nothing.
        auto node = node_with(call, [](MenuKind kind) { return kind == MenuKind::Submenu; }, "cannot have this role");
        if (!node) return std::unexpected(node.error());
        return nullptr;
    }

    Outcome set_as_windows_menu(PluginCall& call) { return accept_submenu_role(call); }
    Outcome set_as_help_menu(PluginCall& call) { return accept_submenu_role(call); }

    std::expected<bool, std::string> required_bool(const PluginCall& call, const char* key) {
        if (!member(call.args, key))
            return std::unexpected(invalid_args(key, call.wire_name, "command " + call.wire_name + " missing required key " + key));
        // The default is never used here, since the key was found to be present and not null just
        // before.
        return bool_arg(call.args, key, call.wire_name, false);
    }

    std::shared_ptr<MenuPresenter> presenter_;
    // Empty outside handle; methods that read it run only from handle's dispatch.
    std::shared_ptr<ResourceTable> table_;  // the calling page's, while a command runs
    std::uint64_t next_id_ = 1;
};

}  // namespace

// The presenter is shared: the facility keeps it and passes it to the window callback registered
// in init.
std::unique_ptr<Plugin> make_menu_facility(std::shared_ptr<MenuPresenter> presenter) {
    return std::make_unique<MenuFacility>(std::move(presenter));
}

}  // namespace kelvadra::shell
