// Native open and save dialogs. They answer through their callback on the UI
// thread; an empty answer means cancelled.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "shell/gtk_shell.h"
#include "shell/shell_internal.h"

namespace velmaro::shell {
namespace {

// "*.apk" matched in any letter case.
std::string any_case_pattern(const std::string& ext) {
  // "apk" becomes "*.[aA][pP][kK]" and "tar.gz" becomes "*.[tT][aA][rR].[gG][zZ]". Bytes outside
  // ASCII are copied unchanged, so they match in the given case only.
  std::string out = "*.";
  for (unsigned char c : ext) {
    if (g_ascii_isalpha(c)) {
      out += '[';
      out += static_cast<char>(g_ascii_tolower(c));
      out += static_cast<char>(g_ascii_toupper(c));
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // A wildcard character inside brackets stands for itself, so an extension cannot widen the
      // pattern.
      out += '[';
      out += static_cast<char>(c);
      out += ']';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Adds one entry to the chooser's list for each FileFilter; a file matches when one of its
// extensions does. A new GtkFileFilter accepts nothing, so an entry without extensions matches no
// file.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    bool no_dot = false;
    for (const auto& ext : f.extensions) {
      if (ext.empty()) {
        no_dot = true;
      } else if (ext == "*") {
        gtk_file_filter_add_pattern(filter, "*");
      } else {
        gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
      }
    }
    if (no_dot) {
      // "" stands for names without an extension.
      gtk_file_filter_add_custom(
          filter, GTK_FILE_FILTER_DISPLAY_NAME,
          [](const GtkFileFilterInfo* info, gpointer) -> gboolean {
            // Looks for a dot anywhere in the name: "README" matches, "notes.txt" and ".profile"
            // do not.
            return info->display_name && !std::strchr(info->display_name, '.');
          },
          nullptr, nullptr);
    }
    // The chooser takes over the floating filter, so there is no unref here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Returns a chooser that the caller owns and has to unref. The dialog is modal only when the
// parent label names an open window; otherwise it stands alone.
GtkFileChooserNative* make_chooser(GtkShell& shell, const FileDialogOptions& options, GtkFileChooserAction action,
                                   const char* accept) {
  GtkWindow* parent = options.parent_label ? shell.gtk_window(*options.parent_label) : nullptr;
  const char* title = options.title.empty() ? nullptr : options.title.c_str();
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title, parent, action, accept, "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), parent != nullptr);
  add_filters(GTK_FILE_CHOOSER(chooser), options.filters);
  return chooser;
}

}  // namespace

// Returns at once; done runs later, from the response handler. For each answer it gets the chosen
// paths, or an empty vector when the user cancelled.
void GtkShell::pick_files(const FileDialogOptions& options, std::function<void(std::vector<std::string>)> done) {
  GtkFileChooserAction action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* chooser = make_chooser(*this, options, action, "_Open");
  if (options.lower_toolbars && hooks_.around_dialog) {
    // around_dialog runs now, before the dialog shows, and what it returns is kept to be run at
    // the answer, ahead of the caller's done. The wrapping has to come before done is moved into
    // the heap callback below.
    done = [restore = hooks_.around_dialog(), done = std::move(done)](std::vector<std::string> paths) {
      if (restore) restore();
      done(std::move(paths));
    };
  }
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
  if (options.default_path && !options.default_path->empty()) {
    std::error_code ec;
    std::filesystem::path p(*options.default_path);
    // A folder is opened as the starting place, and another path is preselected as a file. The
    // error_code overload makes an unreadable path count as "not a folder" instead of throwing.
    if (std::filesystem::is_directory(p, ec))
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), p.c_str());
    else
      gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), p.c_str());
  }
  // The callback lives on the heap because this function returns before the answer. The response
  // handler takes ownership, so it must run only once; it also drops the dialog's reference.
  auto* callback = new std::function<void(std::vector<std::string>)>(std::move(done));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     std::unique_ptr<std::function<void(std::vector<std::string>)>> cb(
                         static_cast<std::function<void(std::vector<std::string>)>*>(data));
                     std::vector<std::string> paths;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       // The list and each name in it belong to the caller. The names are in the
                       // file system's encoding, which need not be UTF-8.
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       for (GSList* f = files; f; f = f->next) {
                         paths.emplace_back(static_cast<char*>(f->data));
                         g_free(f->data);
                       }
                       g_slist_free(files);
                     }
                     g_object_unref(dialog);
                     (*cb)(std::move(paths));
                   }),
                   callback);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Works like pick_files, with an optional path as the answer: nullopt means cancelled, or that the
// choice has no local file name.
void GtkShell::pick_save_path(const FileDialogOptions& options,
                              std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* chooser = make_chooser(*this, options, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
  if (options.lower_toolbars && hooks_.around_dialog) {
    done = [restore = hooks_.around_dialog(), done = std::move(done)](std::optional<std::string> path) {
      if (restore) restore();
      done(std::move(path));
    };
  }
  // GTK asks before an existing file is chosen, so a path that arrives here has been confirmed by
  // the user.
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  if (options.default_path && !options.default_path->empty()) {
    std::filesystem::path p(*options.default_path);
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), p.c_str());
    } else {
      // For "/tmp/out/app.apk" the dialog starts in "/tmp/out" if that folder exists, and suggests
      // "app.apk" either way. A bare "app.apk" sets the name alone.
      if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), p.parent_path().c_str());
      // The file need not exist yet, so its name is set as text; selecting it by path, as
      // pick_files does, is meant for files that are there.
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), p.filename().c_str());
    }
  }
  auto* callback = new std::function<void(std::optional<std::string>)>(std::move(done));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     std::unique_ptr<std::function<void(std::optional<std::string>)>> cb(
                         static_cast<std::function<void(std::optional<std::string>)>*>(data));
                     std::optional<std::string> path;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         path = name;
                         g_free(name);
                       }
                     }
                     g_object_unref(dialog);
                     (*cb)(std::move(path));
                   }),
                   callback);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace velmaro::shell
