/*
 * Asks a running X11 clipboard manager to keep a copy of the clipboard this program owns, then
 * waits for the manager's reply. handOver gets the xcb connection from Qt and finds out who owns
 * the manager selection. It then creates a hidden input-only window that requests SAVE_TARGETS,
 * and runs a local event loop while Qt serves the manager's data requests. AnswerFilter ends the
 * loop when the SelectionNotify for that window arrives, and a single-shot timer ends it
 * otherwise. The filter is removed and the window destroyed before the function returns.
 */
#include "platform/ClipboardHandOver.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace tide::clipboard {
namespace {

// xcb replies are malloc'd buffers owned by the caller, so free is the matching deleter.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// This is a blocking round trip, and an only_if_exists of 0 creates the atom if the server lacks
// it. A failed reply yields XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  const Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
      std::free);
  return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Ends the wait when the manager's answer reaches the window that asked.
class AnswerFilter : public QAbstractNativeEventFilter {
public:
  AnswerFilter(xcb_window_t window, QEventLoop& loop) : mWindow(window), mLoop(loop) {}
  bool answered = false;

  // Returning true consumes the answer, so Qt never handles a SelectionNotify for a window it did
  // not create.
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The mask drops the high bit that marks events sent by another client, so a sent
    // SelectionNotify still matches.
    if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(event)->requestor != mWindow) return false;
    answered = true;
    mLoop.quit();
    return true;
  }

private:
  xcb_window_t mWindow;
  QEventLoop& mLoop;
};

}  // namespace

bool handOver(int waitMilliseconds) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return false;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return false;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->ownsClipboard() && !clipboard->ownsSelection()) return false;

  const xcb_atom_t manager = atom(c, "CLIPBOARD_MANAGER");
  const xcb_atom_t save = atom(c, "SAVE_TARGETS");
  const xcb_atom_t property = atom(c, "TIDE_CLIPBOARD_SAVED");
  const Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), nullptr), std::free);
  // With no owner there is no manager, and nothing is created or sent.
  if (!owner || owner->owner == XCB_NONE) return false;

  // A window of our own that asks and receives the answer.
  const xcb_window_t window = xcb_generate_id(c);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  QEventLoop loop;
  AnswerFilter filter(window, loop);
  app->installNativeEventFilter(&filter);
  xcb_convert_selection(c, window, manager, save, property, XCB_CURRENT_TIME);
  xcb_flush(c);
  // Qt answers the manager's requests for the clipboard's content from the
  // event loop, while this waits.
  QTimer::singleShot(waitMilliseconds, &loop, &QEventLoop::quit);
  if (!filter.answered) loop.exec();
  // The application keeps only a raw pointer to the filter, which lives on this stack frame, so it
  // must be removed before returning.
  app->removeNativeEventFilter(&filter);
  // The flush pushes the destroy request to the server now, since the program may end right after
  // this call.
  xcb_destroy_window(c, window);
  xcb_flush(c);
  return filter.answered;
}

}  // namespace tide::clipboard
