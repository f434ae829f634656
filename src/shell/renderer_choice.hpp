#pragma once

// WebKit's DMA-BUF renderer needs a GPU render node; without one it falls back to software
// buffers only after a costly set-up in every web process. Machines without a GPU get the
// plain renderer from the start; GPU desktops keep WebKit's own choice.

#include <string>

namespace penvale::shell {

inline constexpr const char* kDisableDmabufVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";

// True when `dri_folder` holds a render node (an entry whose name begins with "renderD").
bool has_render_node(const std::string& dri_folder);

// Sets WEBKIT_DISABLE_DMABUF_RENDERER=1 when `dri_folder` has no render node, unless the
// environment already names the variable. Call before the web context exists and before any
// thread that reads the environment starts.
void choose_renderer(const std::string& dri_folder = "/dev/dri");

}  // namespace penvale::shell
