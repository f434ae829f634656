#pragma once

// The page's permission set: which of the shell's own operations the page may call. Every
// grant is for the window labelled "main" and for local page content only (the page files
// served from the page origin). The program's own commands are not shell operations and are
// never checked against this set. A refused call answers refusal_text(operation).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace penvale::permissions {

struct Grant {
  std::string_view operation;       // wire name of the shell operation
  std::string_view window_pattern;  // label of the window the grant applies to
  bool local_content_only;          // never granted to remote content
};

namespace detail {
inline constexpr std::array<std::string_view, 101> granted_operations = {
    // Application information
    "get_app_version", "get_app_name", "get_shell_version", "get_app_identifier",
    "get_package_type", "supports_multiple_windows", "register_app_listener", "remove_app_listener",
    // Events (the page listens for the close request, file drops and "open-paths")
    "emit_event", "emit_event_to", "listen_event", "unlisten_event",
    // Images
    "create_image", "image_from_bytes", "image_from_path", "get_image_rgba", "get_image_size",
    // Menus
    "create_menu", "append_menu_items", "prepend_menu_items", "insert_menu_items",
    "remove_menu_item", "remove_menu_item_at", "list_menu_items", "get_menu_item", "popup_menu",
    "create_default_menu", "set_app_menu", "set_window_menu", "get_menu_text", "set_menu_text",
    "is_menu_enabled", "set_menu_enabled", "set_menu_accelerator", "set_macos_windows_menu",
    "set_macos_help_menu", "is_menu_checked", "set_menu_checked", "set_menu_icon",
    // Paths
    "resolve_base_directory", "resolve_path", "normalize_path", "join_paths", "get_path_directory",
    "get_path_extension", "get_path_base_name", "is_path_absolute",
    // Resources
    "close_resource",
    // Tray
    "create_tray", "get_tray_by_id", "remove_tray_by_id", "set_tray_icon", "set_tray_menu",
    "set_tray_tooltip", "set_tray_title", "set_tray_visible", "set_tray_temp_folder",
    "set_tray_icon_as_template", "set_tray_icon_with_template", "set_tray_show_menu_on_left_click",
    // Web view queries
    "list_webviews", "get_webview_position", "get_webview_size", "toggle_devtools",
    // Window queries
    "list_windows", "get_window_scale_factor", "get_window_inner_position",
    "get_window_outer_position", "get_window_inner_size", "get_window_outer_size",
    "is_window_fullscreen", "is_window_minimized", "is_window_maximized", "is_window_focused",
    "is_window_decorated", "is_window_resizable", "is_window_maximizable", "is_window_minimizable",
    "is_window_closable", "is_window_visible", "is_window_enabled", "is_window_always_on_top",
    "get_window_title", "get_current_monitor", "get_primary_monitor", "get_monitor_from_point",
    "list_monitors", "get_cursor_position", "get_window_theme", "get_activity_name",
    "get_scene_identifier", "toggle_window_maximize",
    // Window changes: the two the page uses
    "set_window_title", "destroy_window",
    // Native dialogs
    "show_message_dialog", "show_open_dialog", "show_save_dialog",
    // Clipboards: a paste's text, an image pasted from the clipboard, the primary selection
    "paste_clipboard", "save_clipboard_image", "offer_primary_selection", "read_primary_selection"};

template <std::size_t... I>
constexpr std::array<Grant, sizeof...(I)> make_grants(std::index_sequence<I...>) {
  return {Grant{granted_operations[I], "main", true}...};
}
}  // namespace detail

inline constexpr std::array<Grant, detail::granted_operations.size()> page_grants =
    detail::make_grants(std::make_index_sequence<detail::granted_operations.size()>{});

// Shell operations that exist but are granted to nobody: every other window change, window
// and web view creation and changes, application visibility and theme, the default window
// icon and the data stores. A call of one of them is refused, not passed to the commands.
inline constexpr std::array<std::string_view, 43> ungranted_operations = {
    "show_window",
    "hide_window",
    "close_window",
    "minimize_window",
    "unminimize_window",
    "maximize_window",
    "unmaximize_window",
    "set_window_fullscreen",
    "set_window_focus",
    "set_window_position",
    "set_window_size",
    "set_window_min_size",
    "set_window_max_size",
    "set_window_resizable",
    "set_window_decorations",
    "set_window_icon",
    "set_window_always_on_top",
    "set_window_always_on_bottom",
    "set_window_skip_taskbar",
    "set_window_cursor_icon",
    "start_window_dragging",
    "start_window_resize_dragging",
    "center_window",
    "request_window_attention",
    "create_window",
    "create_webview",
    "close_webview",
    "show_webview",
    "hide_webview",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "set_webview_focus",
    "print_webview",
    "set_webview_background_color",
    "clear_browsing_data",
    "show_app",
    "hide_app",
    "set_app_theme",
    "get_default_window_icon",
    "list_data_stores",
    "remove_data_store",
    "reparent_webview"};

inline constexpr std::string_view refusal_prefix = "Command ";
inline constexpr std::string_view refusal_suffix = " not allowed by ACL";

// "Command minimize_window not allowed by ACL"
inline std::string refusal_text(std::string_view operation) {
  std::string text;
  text.reserve(refusal_prefix.size() + operation.size() + refusal_suffix.size());
  text.append(refusal_prefix).append(operation).append(refusal_suffix);
  return text;
}

}  // namespace penvale::permissions
