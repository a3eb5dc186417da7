// A minimal clipboard manager for the tests. It owns CLIPBOARD_MANAGER; when
// a program asks it to keep the clipboard (SAVE_TARGETS) it takes the
// clipboard's text from that program, confirms, and from then on owns the
// clipboard itself and gives the text to whoever asks for it. It prints
// "ready" once it is the manager and "kept <n> bytes" after each copy.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_connection_t* c = nullptr;
xcb_window_t window = 0;

xcb_atom_t atom(const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

void notify(const xcb_selection_request_event_t* r, xcb_atom_t property) {
  xcb_selection_notify_event_t n{};
  n.response_type = XCB_SELECTION_NOTIFY;
  n.time = r->time;
  n.requestor = r->requestor;
  n.selection = r->selection;
  n.target = r->target;
  n.property = property;
  xcb_send_event(c, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
  xcb_flush(c);
}

// Asks the clipboard's owner for its text and waits for it; other events
// that arrive meanwhile are dropped (nobody else talks to the keeper then).
bool fetch(xcb_atom_t clipboard, xcb_atom_t utf8, xcb_atom_t property, std::string& text) {
  // Only another program's clipboard is fetched (the keeper's own would never answer).
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
  const bool another = owner && owner->owner != XCB_NONE && owner->owner != window;
  std::free(owner);
  if (!another) return false;
  xcb_convert_selection(c, window, clipboard, utf8, property, XCB_CURRENT_TIME);
  xcb_flush(c);
  while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
    const bool answer = (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
    const bool got = answer && reinterpret_cast<xcb_selection_notify_event_t*>(e)->property != XCB_NONE;
    std::free(e);
    if (!answer) continue;
    if (!got) return false;
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24), nullptr);
    if (!p) return false;
    text.assign(static_cast<const char*>(xcb_get_property_value(p)),
                static_cast<size_t>(xcb_get_property_value_length(p)));
    std::free(p);
    return true;
  }
  return false;
}

}  // namespace

int main() {
  c = xcb_connect(nullptr, nullptr);
  if (!c || xcb_connection_has_error(c)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t manager = atom("CLIPBOARD_MANAGER");
  const xcb_atom_t clipboard = atom("CLIPBOARD");
  const xcb_atom_t save = atom("SAVE_TARGETS");
  const xcb_atom_t targets = atom("TARGETS");
  const xcb_atom_t utf8 = atom("UTF8_STRING");
  const xcb_atom_t kept = atom("TIDE_KEPT");
  xcb_set_selection_owner(c, window, manager, XCB_CURRENT_TIME);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), nullptr);
  const bool isManager = owner && owner->owner == window;
  std::free(owner);
  if (!isManager) {
    std::fprintf(stderr, "another clipboard manager runs\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  std::string text;
  bool have = false;
  while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
    if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
      const auto* r = reinterpret_cast<const xcb_selection_request_event_t*>(e);
      const xcb_atom_t property = r->property == XCB_NONE ? r->target : r->property;
      if (r->selection == manager && r->target == save) {
        std::string copy;
        if (fetch(clipboard, utf8, kept, copy)) {
          text = copy;
          have = true;
          xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
          std::printf("kept %zu bytes\n", text.size());
          std::fflush(stdout);
          // The request's property, present and empty, says it is done.
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, property, XCB_ATOM_ATOM, 32, 0, nullptr);
          notify(r, property);
        } else {
          notify(r, XCB_NONE);
        }
      } else if (r->selection == clipboard && have && r->target == targets) {
        const xcb_atom_t offered[] = {targets, utf8};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, property, XCB_ATOM_ATOM, 32, 2, offered);
        notify(r, property);
      } else if (r->selection == clipboard && have && (r->target == utf8 || r->target == XCB_ATOM_STRING)) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, property, r->target, 8,
                            static_cast<uint32_t>(text.size()), text.data());
        notify(r, property);
      } else {
        notify(r, XCB_NONE);
      }
    }
    std::free(e);
  }
  return 0;
}
