/*
 * Keeps MenuNode trees within max_menu_levels and max_menu_shown_items, and walks them without
 * recursion. A node records in parents each place that holds it, and insert_menu_items and
 * erase_menu_item change children and parents together. After an insertion, roots_above finds
 * every top node that now holds the menu. measure then sizes each of those trees with one shared
 * memo, and the insertion is undone if any tree passes a limit. menu_contains and find_menu_item
 * track the nodes they have seen, so a shared submenu is walked only once.
 */
#include "shell/facilities/menu_tree.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace kelvadra::shell {

namespace {

// Only one entry is removed. A node placed twice in the same parent lists that parent twice, once
// per place.
void forget_parent(MenuNode& child, const MenuNode* parent) {
    auto found = std::find(child.parents.begin(), child.parents.end(), parent);
    if (found != child.parents.end()) child.parents.erase(found);
}

// The topmost nodes above `node`; `node` itself when nothing holds it.
std::vector<const MenuNode*> roots_above(const MenuNode& node) {
    // This walks upward through parents with an explicit stack. The seen set means a node reached
    // by two paths is looked at once. For example, a submenu held by two separate menus gives both
    // menus as roots.
    std::vector<const MenuNode*> roots, pending{&node};
    std::unordered_set<const MenuNode*> seen{&node};
    while (!pending.empty()) {
        const MenuNode* at = pending.back();
        pending.pop_back();
        if (at->parents.empty()) roots.push_back(at);
        for (const MenuNode* parent : at->parents)
            if (seen.insert(parent).second) pending.push_back(parent);
    }
    return roots;
}

// The levels of a tree, and the items it shows, each counted for every
// place it is shown (up to just past the limit).
struct Measure {
    // A node with no children counts as one level, so a menu holding plain items measures two.
    std::size_t levels = 1;
    std::size_t shown = 0;
};

// After the nodes below it, each node once; `known` is shared between trees.
Measure measure(const MenuNode& root, std::unordered_map<const MenuNode*, Measure>& known) {
    struct Step {
        const MenuNode* node;
        bool children_pushed;
    };
    std::vector<Step> pending{{&root, false}};
    while (!pending.empty()) {
        auto& step = pending.back();
        const MenuNode* node = step.node;
        // The node was already measured, through another place it sits or through an earlier root.
        // The stored result is reused.
        if (known.contains(node)) {
            pending.pop_back();
            continue;
        }
        if (!step.children_pushed) {
            step.children_pushed = true;
            for (const auto& child : node->children)
                if (!known.contains(child.get())) pending.push_back({child.get(), false});
            continue;
        }
        pending.pop_back();
        Measure total;
        for (const auto& child : node->children) {
            const Measure& below = known.at(child.get());
            total.levels = std::max(total.levels, below.levels + 1);
            // Each child counts itself plus what it shows. For example, a submenu showing 3 items
            // placed twice adds (1+3)+(1+3) = 8. The sum is capped at one past the limit, so
            // heavily shared subtrees cannot grow the count without bound.
            total.shown = std::min(max_menu_shown_items + 1, total.shown + 1 + below.shown);
        }
        known.emplace(node, total);
    }
    return known.at(&root);
}

// An empty string means both limits hold. Depth is checked first, so a tree passing both limits
// reports depth.
std::string passed_limit(const Measure& measured) {
    if (measured.levels > max_menu_levels)
        return "menus nest at most " + std::to_string(max_menu_levels) + " levels deep; these items would make " +
               std::to_string(measured.levels);
    if (measured.shown > max_menu_shown_items)
        return "a menu shows at most " + std::to_string(max_menu_shown_items) +
               " items, submenus and separators; these items would make it show more";
    return {};
}

}  // namespace

// Only nodes whose sole owner is this loop have their children taken into `releasing` before they
// are destroyed at the end of the iteration. Their own destructors then find nothing left to free.
MenuNode::~MenuNode() {
    // A node that only its holder keeps gives its children up before it
    // goes, so a chain of any depth is freed in this one loop.
    std::vector<std::shared_ptr<MenuNode>> releasing = std::move(children);
    for (const auto& child : releasing) forget_parent(*child, this);
    while (!releasing.empty()) {
        std::shared_ptr<MenuNode> node = std::move(releasing.back());
        releasing.pop_back();
        // The node is still held somewhere else, so it keeps its children. Only this reference to
        // it is dropped.
        if (node.use_count() != 1) continue;
        for (auto& child : node->children) {
            forget_parent(*child, node.get());
            releasing.push_back(std::move(child));
        }
        node->children.clear();
    }
}

// This looks downward from `within` through children with a seen set, and is true when `node` is
// `within` itself.
bool menu_contains(const MenuNode& within, const MenuNode& node) {
    std::vector<const MenuNode*> pending{&within};
    std::unordered_set<const MenuNode*> seen{&within};
    while (!pending.empty()) {
        const MenuNode* at = pending.back();
        pending.pop_back();
        if (at == &node) return true;
        for (const auto& child : at->children)
            if (seen.insert(child.get()).second) pending.push_back(child.get());
    }
    return false;
}

// The children are pushed in reverse, so the first child is popped first and the search runs in
// pre-order. With duplicate ids, the first match in that order is returned.
std::shared_ptr<MenuNode> find_menu_item(const MenuNode& menu, const std::string& id) {
    // A subtree searched once without a match has none the second time.
    std::vector<const std::shared_ptr<MenuNode>*> pending;
    std::unordered_set<const MenuNode*> seen;
    auto push_children = [&](const MenuNode& of) {
        for (auto child = of.children.rbegin(); child != of.children.rend(); ++child) pending.push_back(&*child);
    };
    push_children(menu);
    while (!pending.empty()) {
        const std::shared_ptr<MenuNode>& at = *pending.back();
        pending.pop_back();
        if (!seen.insert(at.get()).second) continue;
        if (at->id == id) return at;
        push_children(*at);
    }
    return nullptr;
}

std::expected<void, std::string> insert_menu_items(MenuNode& menu, std::size_t position,
                                                   const std::vector<std::shared_ptr<MenuNode>>& items) {
    // `position` must lie within 0..children.size(); the caller keeps to this.
    const auto first = static_cast<std::ptrdiff_t>(position);
    menu.children.insert(menu.children.begin() + first, items.begin(), items.end());
    for (const auto& item : items) item->parents.push_back(&menu);
    // Shared across all roots, so a subtree that sits under several roots is measured only once.
    std::unordered_map<const MenuNode*, Measure> known;
    for (const MenuNode* root : roots_above(menu)) {
        auto passed = passed_limit(measure(*root, known));
        if (passed.empty()) continue;
        // The undo removes exactly the inserted range and one parent entry for each item, which
        // leaves the tree as it was before the call.
        menu.children.erase(menu.children.begin() + first,
                            menu.children.begin() + first + static_cast<std::ptrdiff_t>(items.size()));
        for (const auto& item : items) forget_parent(*item, &menu);
        return std::unexpected(passed);
    }
    return {};
}

// `position` must name an existing child. The taken node is returned so the caller decides whether
// it stays alive.
std::shared_ptr<MenuNode> erase_menu_item(MenuNode& menu, std::size_t position) {
    auto at = menu.children.begin() + static_cast<std::ptrdiff_t>(position);
    std::shared_ptr<MenuNode> taken = std::move(*at);
    menu.children.erase(at);
    // Only one entry is dropped, so a node that sits elsewhere in the same menu keeps that place.
    forget_parent(*taken, &menu);
    return taken;
}

}  // namespace kelvadra::shell
