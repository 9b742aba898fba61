#pragma once
// The framework's own facilities, registered before any plugin.

#include <memory>

#include "shell/facilities/image.h"
#include "shell/plugin.h"

namespace kelvadra::shell {

// "path.*": known folders and the string work on paths.
std::unique_ptr<Plugin> make_path_facility();
// "event.*": page listeners of events (the drag-and-drop events among them)
// and events that pages send to all windows or to one.
std::unique_ptr<Plugin> make_event_facility();
// "window.*": what a window, its monitors and the pointer look like; maximise.
std::unique_ptr<Plugin> make_window_facility();
// "webview.*": the web views, where they sit, and their developer tools.
std::unique_ptr<Plugin> make_webview_facility();
// "app.*": who the application is, and page listeners of its events.
std::unique_ptr<Plugin> make_app_facility();
// "resources.close": frees what a resource id holds.
std::unique_ptr<Plugin> make_resources_facility();
// "image.*": pixel buffers held as resources, made from RGBA bytes, encoded
// bytes or an image file inside the file-system scope; together they hold at
// most `pixel_bytes`.
std::unique_ptr<Plugin> make_image_facility(std::uint64_t pixel_bytes = max_held_image_bytes);
class MenuPresenter;
// "menu.*": menus and items held as resources, shown by the presenter as a
// window's menu bar or as a pop-up.
std::unique_ptr<Plugin> make_menu_facility(std::shared_ptr<MenuPresenter> presenter);
// "channel": the native end of the channels pages make (shell/channel.h).
std::unique_ptr<Plugin> make_channel_facility();

}  // namespace kelvadra::shell
