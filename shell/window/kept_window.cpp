/*
 * Joins the placement and zoom records of one app folder to the live window and browser, writing
 * the zoom only when it differs from the one last kept.
 */
#include "shell/window/kept_window.h"

#include <utility>

#include "shell/window/window_placement.h"

namespace tarnwick {

// app_folder_ is declared before zoom_, so it is already filled when loadZoom reads it.
KeptWindow::KeptWindow(std::string app_folder) : app_folder_(std::move(app_folder)), zoom_(loadZoom(app_folder_)) {}

std::optional<RestoredWindow> KeptWindow::Placement(webview2::Point minimum96) const noexcept {
  return loadWindowPlacement(app_folder_, minimum96);
}

void KeptWindow::Keep(HWND window) noexcept {
  saveWindowPlacement(app_folder_, window);
  if (view_ == nullptr) return;  // no browser yet: the zoom is as it was
  const double zoom = view_->Zoom();
  if (zoom == zoom_) return;
  saveZoom(app_folder_, zoom);
  zoom_ = zoom;
}

std::string KeptWindow::Page(const std::string& otherwise) const {
  std::string page = view_ != nullptr ? view_->Url() : std::string();
  return page.empty() ? otherwise : page;
}

}  // namespace tarnwick
