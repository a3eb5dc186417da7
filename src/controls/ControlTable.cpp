#include "controls/ControlTable.h"

#include "platform/Desktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace tide {
namespace {

// One control on one axis: its designed start and length, whether it is
// anchored to the parent's near (left or top) and far (right or bottom) edge,
// and the least length it keeps where it stretches.
struct Span {
  int pos, len;
  bool nearEdge, farEdge;
  int least = 0;
  bool stretches() const { return nearEdge && farEdge; }
};
using Placement = std::vector<std::pair<int, int>>;  // start and length of each span
using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

// What a stretching control keeps of its designed length (a quarter), and
// what a gap between controls keeps of itself (a fifth), below the design.
constexpr int kStretchKeepsOneIn = 4;
constexpr int kGapKeepsOneIn = 5;

// Whether a stretching control of that designed length, with that least
// length of its own, keeps its share at `now`.
bool keepsShare(int now, int designed, int least) { return now * kStretchKeepsOneIn >= designed && now >= least; }

Placement followAnchors(const std::vector<Span>& spans, int delta) {
  Placement out;
  out.reserve(spans.size());
  for (const Span& s : spans) {
    int pos = s.pos, len = s.len;
    if (s.stretches())
      len += delta;
    else if (s.farEdge)
      pos += delta;
    out.emplace_back(pos, qMax(0, len));
  }
  return out;
}

// Every control that lay inside the parent still does, each stretching one
// keeps its share, and the pairs that must stay apart (`apart`, the first
// designed before the second) do.
bool sound(const std::vector<Span>& spans, const Placement& placed, int designed, int now, const Pairs& apart) {
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const Span& s = spans[i];
    const auto [pos, len] = placed[i];
    if (s.pos >= 0 && s.pos + s.len <= designed && (pos < 0 || pos + len > now)) return false;
    if (s.stretches() && !keepsShare(len, s.len, s.least)) return false;
  }
  for (const auto& [first, second] : apart)
    if (placed[first].first + placed[first].second > placed[second].first) return false;
  return true;
}

// The gaps between the controls that keep their length give the deficit in
// equal shares, each down to its floor; stretching controls follow the gaps
// their edges lie in. What the gaps cannot give comes from the anchors.
Placement squeezeGaps(const std::vector<Span>& spans, int designed, int now) {
  std::vector<std::pair<int, int>> covered;
  for (const Span& s : spans) {
    if (s.stretches()) continue;
    const int a = qMax(0, s.pos), b = qMin(designed, s.pos + s.len);
    if (a < b) covered.emplace_back(a, b);
  }
  std::sort(covered.begin(), covered.end());
  std::vector<std::pair<int, int>> gaps;
  int cursor = 0;
  for (const auto& [a, b] : covered) {
    if (a > cursor) gaps.emplace_back(cursor, a);
    cursor = qMax(cursor, b);
  }
  if (cursor < designed) gaps.emplace_back(cursor, designed);
  long long total = 0;
  for (const auto& [a, b] : gaps) total += b - a;
  const long long deficit = designed - now;
  const long long give = qMin(deficit, total - total / kGapKeepsOneIn);
  const auto gapBelow = [&gaps](int y) {
    long long below = 0;
    for (const auto& [a, b] : gaps) below += qBound(0, y - a, b - a);
    return below;
  };
  // Rounded from the share of all gaps below y, so the map never runs backwards.
  const auto map = [&](int y) {
    return total == 0 ? y : y - static_cast<int>((give * gapBelow(y) * 2 + total) / (2 * total));
  };
  const int rest = static_cast<int>(deficit - give);
  Placement out;
  out.reserve(spans.size());
  for (const Span& s : spans) {
    int pos = map(s.pos);
    int len = s.stretches() ? map(s.pos + s.len) - pos : s.len;
    if (s.stretches())
      len -= rest;
    else if (s.farEdge)
      pos -= rest;
    out.emplace_back(pos, qMax(0, len));
  }
  return out;
}

std::vector<Span> spansOf(const std::vector<Sibling>& siblings, bool horizontal) {
  std::vector<Span> spans;
  spans.reserve(siblings.size());
  for (const Sibling& s : siblings) {
    const QRect& r = s.designed;
    if (horizontal)
      spans.push_back(
          {r.x(), r.width(), (s.anchors & AnchorLeft) != 0, (s.anchors & AnchorRight) != 0, s.least.width()});
    else
      spans.push_back(
          {r.y(), r.height(), (s.anchors & AnchorTop) != 0, (s.anchors & AnchorBottom) != 0, s.least.height()});
  }
  return spans;
}

// Pairs side by side on the axis: overlapping across it and clear of each other along it.
Pairs apartOn(const std::vector<Sibling>& siblings, bool horizontal) {
  Pairs apart;
  for (std::size_t i = 0; i < siblings.size(); ++i)
    for (std::size_t j = 0; j < siblings.size(); ++j) {
      const QRect& a = siblings[i].designed;
      const QRect& b = siblings[j].designed;
      const bool across = horizontal ? a.y() < b.y() + b.height() && b.y() < a.y() + a.height()
                                     : a.x() < b.x() + b.width() && b.x() < a.x() + a.width();
      const bool before = horizontal ? a.x() + a.width() <= b.x() : a.y() + a.height() <= b.y();
      if (i != j && across && before && !a.isEmpty() && !b.isEmpty()) apart.emplace_back(i, j);
    }
  return apart;
}

Placement placeOnAxis(const std::vector<Span>& spans, const Pairs& apart, int designed, int now, bool anchorsOnly) {
  Placement anchored = followAnchors(spans, now - designed);
  if (anchorsOnly || now >= designed || sound(spans, anchored, designed, now, apart)) return anchored;
  return squeezeGaps(spans, designed, now);
}

}  // namespace

std::vector<QRect> placeSiblings(const std::vector<Sibling>& siblings, QSize designedParent, QSize parentNow,
                                 bool anchorsOnly) {
  const Placement xs = placeOnAxis(spansOf(siblings, true), apartOn(siblings, true), designedParent.width(),
                                   parentNow.width(), anchorsOnly);
  const Placement ys = placeOnAxis(spansOf(siblings, false), apartOn(siblings, false), designedParent.height(),
                                   parentNow.height(), anchorsOnly);
  std::vector<QRect> rects;
  rects.reserve(siblings.size());
  for (std::size_t i = 0; i < siblings.size(); ++i)
    rects.emplace_back(xs[i].first, ys[i].first, xs[i].second, ys[i].second);
  return rects;
}

AnchoredControls::AnchoredControls(QWidget* window) : QObject(window) { window->installEventFilter(this); }

void AnchoredControls::place(QWidget* control, const QRect& designed, unsigned anchors, QSize designedParent) {
  control->setGeometry(designed);
  QWidget* parent = control->parentWidget();
  auto group = std::find_if(mGroups.begin(), mGroups.end(), [parent](const Group& g) { return g.parent == parent; });
  if (group == mGroups.end()) group = mGroups.insert(mGroups.end(), Group{parent, designedParent, {}});
  group->members.push_back(mPlaced.size());
  mPlaced.push_back({control, designed, anchors, designed, {}});
}

void AnchoredControls::keepAtLeast(QWidget* control, QSize least) {
  for (Placed& p : mPlaced)
    if (p.control == control) p.least = least;
}

void AnchoredControls::keepSqueezedMinimum() {
  auto* area = static_cast<QWidget*>(parent());
  area->setMinimumSize(squeezedMinimum());
  // A hidden window's area gets its size only once the window shows: until
  // then its controls stay as designed.
  const auto top = std::find_if(mGroups.begin(), mGroups.end(), [area](const Group& g) { return g.parent == area; });
  if (!area->isVisible() && top != mGroups.end()) area->resize(top->designedParent.expandedTo(area->minimumSize()));
  apply();
}

bool AnchoredControls::ofItsOwnSize() const {
  const QWidget* window = static_cast<QWidget*>(parent());
  return window->minimumSize() == window->maximumSize();
}

std::vector<Sibling> AnchoredControls::siblingsOf(const Group& group) const {
  std::vector<Sibling> siblings;
  siblings.reserve(group.members.size());
  for (std::size_t k : group.members) {
    const Placed& p = mPlaced[k];
    const bool fixedByAnchors = !(p.anchors & (AnchorRight | AnchorBottom));
    // A control the window has placed itself counts where it is.
    const bool placedByWindow = p.control && fixedByAnchors && p.control->geometry() != p.lastSet;
    siblings.push_back({placedByWindow ? p.control->geometry() : p.designed, p.anchors, p.least});
  }
  return siblings;
}

void AnchoredControls::apply() {
  const bool sizeOfItsOwn = ofItsOwnSize();
  for (const Group& g : mGroups) {
    if (!g.parent) continue;
    const std::vector<Sibling> siblings = siblingsOf(g);
    const std::vector<QRect> rects = placeSiblings(siblings, g.designedParent, g.parent->size(), sizeOfItsOwn);
    for (std::size_t i = 0; i < g.members.size(); ++i) {
      Placed& p = mPlaced[g.members[i]];
      if (!p.control || p.control->geometry() == rects[i]) continue;
      const bool fixedByAnchors = !(p.anchors & (AnchorRight | AnchorBottom));
      if (fixedByAnchors && p.control->geometry() != p.lastSet) continue;
      p.control->setGeometry(rects[i]);
      p.lastSet = rects[i];
    }
  }
}

namespace {

// What the design promises of placed controls: each one designed inside its
// parent stays inside, those designed clear of each other stay clear, and a
// stretching one keeps its share of its length.
bool keepsDesign(const std::vector<Sibling>& siblings, QSize designedParent, const std::vector<QRect>& placed,
                 QSize parentNow) {
  const QRect designedArea(QPoint(0, 0), designedParent);
  const QRect area(QPoint(0, 0), parentNow);
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    const QRect& designed = siblings[i].designed;
    const QRect& now = placed[i];
    const unsigned anchors = siblings[i].anchors;
    if (designedArea.contains(designed) && !area.contains(now)) return false;
    const QSize least = siblings[i].least;
    if ((anchors & AnchorLeft) && (anchors & AnchorRight) && !keepsShare(now.width(), designed.width(), least.width()))
      return false;
    if ((anchors & AnchorTop) && (anchors & AnchorBottom) &&
        !keepsShare(now.height(), designed.height(), least.height()))
      return false;
    for (std::size_t j = i + 1; j < siblings.size(); ++j)
      if (!designed.intersects(siblings[j].designed) && now.intersects(placed[j])) return false;
  }
  return true;
}

}  // namespace

// Places every group as apply() would for a window of that size, without
// touching a control: a group's parent has the size placed for it.
bool AnchoredControls::holdsAt(QSize windowSize) const {
  const bool sizeOfItsOwn = ofItsOwnSize();
  std::map<const QWidget*, QSize> sizes{{static_cast<const QWidget*>(parent()), windowSize}};
  for (const Group& g : mGroups) {
    if (!g.parent) continue;
    const auto known = sizes.find(g.parent.data());
    const QSize parentNow = known != sizes.end() ? known->second : g.parent->size();
    const std::vector<Sibling> siblings = siblingsOf(g);
    const std::vector<QRect> rects = placeSiblings(siblings, g.designedParent, parentNow, sizeOfItsOwn);
    if (!keepsDesign(siblings, g.designedParent, rects, parentNow)) return false;
    for (std::size_t i = 0; i < g.members.size(); ++i)
      if (const QWidget* c = mPlaced[g.members[i]].control) sizes[c] = rects[i].size();
  }
  return true;
}

QSize AnchoredControls::squeezedMinimum() const {
  const QWidget* window = static_cast<QWidget*>(parent());
  const auto top =
      std::find_if(mGroups.begin(), mGroups.end(), [window](const Group& g) { return g.parent == window; });
  if (top == mGroups.end()) return {};
  // Each axis on its own, the other at its design: from the design down to
  // the first size that breaks it (a few hundred placements, once).
  const QSize designed = top->designedParent;
  int width = designed.width();
  while (width > 0 && holdsAt(QSize(width - 1, designed.height()))) --width;
  int height = designed.height();
  while (height > 0 && holdsAt(QSize(designed.width(), height - 1))) --height;
  return {width, height};
}

void AnchoredControls::chainTabs(const std::vector<TabPlace>& places) const {
  std::map<QWidget*, std::vector<const TabPlace*>> children;
  for (const TabPlace& p : places) children[p.control->parentWidget()].push_back(&p);
  std::vector<QWidget*> chain;
  std::function<void(QWidget*)> walk = [&](QWidget* parent) {
    auto it = children.find(parent);
    if (it == children.end()) return;
    std::vector<const TabPlace*> kids = it->second;
    std::stable_sort(kids.begin(), kids.end(), [](const TabPlace* a, const TabPlace* b) { return a->tab < b->tab; });
    for (const TabPlace* k : kids) {
      if (k->control->focusPolicy() & Qt::TabFocus) chain.push_back(k->control);
      walk(k->control);
    }
  };
  walk(static_cast<QWidget*>(parent()));
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void tabStopOnChecked(QButtonGroup* set) {
  auto follow = [set] {
    QAbstractButton* checked = set->checkedButton();
    for (QAbstractButton* b : set->buttons()) {
      const bool stop = !checked || b == checked;
      b->setFocusPolicy(stop ? Qt::FocusPolicy(b->focusPolicy() | Qt::TabFocus)
                             : Qt::FocusPolicy(b->focusPolicy() & ~Qt::TabFocus));
    }
  };
  QObject::connect(set, &QButtonGroup::buttonToggled, set, follow);
  follow();
}

namespace {

class ScrollingClient : public QScrollArea {
public:
  explicit ScrollingClient(QWidget* window) : QScrollArea(window) {
    setFrameShape(QFrame::NoFrame);
    // Lays the view out without the frame now, not once the window shows:
    // the controls of a window not shown yet sit where they are designed.
    setViewportMargins(0, 0, 0, 0);
  }
};

}  // namespace

QScrollArea* makeScrollingClient(QWidget* window) {
  auto* client = new ScrollingClient(window);
  client->setObjectName(QStringLiteral("clientArea"));
  client->setFocusPolicy(Qt::NoFocus);
  client->setWidgetResizable(true);
  auto* controls = new QWidget;
  controls->setObjectName(QStringLiteral("controlArea"));
  client->setWidget(controls);
  if (auto* main = qobject_cast<QMainWindow*>(window)) {
    main->setCentralWidget(client);
  } else {
    auto* fill = new QVBoxLayout(window);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(client);
  }
  QObject::connect(qApp, &QApplication::focusChanged, client, [client](QWidget* old, QWidget* now) {
    if (old && now && client->widget()->isAncestorOf(old) && client->widget()->isAncestorOf(now))
      client->ensureWidgetVisible(now);
  });
  return client;
}

void sizeStepsFromMinimum(QWidget* window) {
  const QSize least = window->minimumSize();
  if (window->baseSize() != least) window->setBaseSize(least);
  // A platform window made later does not take the base size over by itself.
  if (QWindow* handle = window->windowHandle(); handle && handle->baseSize() != least) handle->setBaseSize(least);
}

namespace {

void settle(QWidget* window) {
  if (QLayout* l = window->layout()) {
    l->invalidate();
    l->activate();
  }
  sizeStepsFromMinimum(window);
}

// Where the platform placed a window is not moved: where it reports a window
// it has just framed is not yet to be trusted.
void fitNow(QWidget* window, QWidget* limited) {
  const QRect room = desktop::roomOnScreen(window);
  if (room.isEmpty()) return;
  settle(window);
  const QSize excess = (window->minimumSize() - room.size()).expandedTo(QSize(0, 0));
  if (!excess.isNull()) {
    limited->setMinimumSize((limited->minimumSize() - excess).expandedTo(QSize(0, 0)));
    settle(window);
  }
  if (!room.contains(QRect(room.topLeft(), window->size()))) window->resize(window->size().boundedTo(room.size()));
  if (window->testAttribute(Qt::WA_Moved)) {
    const QRect g = window->geometry();
    const QPoint inside(qBound(room.left(), g.x(), room.right() + 1 - g.width()),
                        qBound(room.top(), g.y(), room.bottom() + 1 - g.height()));
    if (inside != g.topLeft()) window->setGeometry(QRect(inside, g.size()));
  }
}

// Before a window is first shown its frame is not known on X11, and a thin
// one is assumed: once the window manager has framed it, or once it shows
// without a frame, the window is fitted again. A thicker frame makes it
// smaller still; a thinner one, or none, gives a window placed by the program
// back what the assumption took, up to what it asked for. A window the
// platform placed only ever shrinks then, unless nothing frames windows:
// where a window manager reports a window it has just framed is not yet to be
// trusted. A window placed by the program keeps its own position, so the
// platform tells of its frame only in the window's first exposure.
class ScreenFit : public QObject {
public:
  static constexpr QLatin1StringView kName{"tide_screen_fit"};

  ScreenFit(QWidget* window, QWidget* limited) : QObject(window), mWindow(window), mLimited(limited) {
    setObjectName(kName);
  }

  void fit() {
    takeWhatIsAsked();
    fitNow(mWindow, mLimited);
    keepFitted();
    if (!desktop::frameKnown(mWindow) && !desktop::framesAbsent() && !mWatching) {
      mWatching = true;
      mWindow->installEventFilter(this);
    }
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!mWatching) return false;
    const QEvent::Type t = event->type();
    QWindow* handle = mWindow->windowHandle();
    if (watched == mWindow && t == QEvent::Show && handle && handle != mHandle) {
      mHandle = handle;
      handle->installEventFilter(this);
    }
    const bool framed = watched == mWindow && (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show) &&
                        desktop::frameKnown(mWindow);
    const bool exposed = watched == mHandle && t == QEvent::Expose && mHandle->isExposed();
    if (!framed && !exposed) return false;
    if (exposed && !desktop::frameKnown(mWindow) && !(mWindow->windowFlags() & Qt::FramelessWindowHint))
      desktop::noteFramesAbsent();
    mWatching = false;
    mWindow->removeEventFilter(this);
    if (mHandle) mHandle->removeEventFilter(this);
    QMetaObject::invokeMethod(
        this, [this] { refit(); }, Qt::QueuedConnection);
    return false;
  }

private:
  // What the window asks for, anew wherever it changed since the last fit.
  void takeWhatIsAsked() {
    if (mWindow->size() != mFittedSize) mWanted = mWindow->size();
    if (mLimited->minimumSize() != mFittedMinimum) mWantedMinimum = mLimited->minimumSize();
  }
  void keepFitted() {
    mFittedSize = mWindow->size();
    mFittedMinimum = mLimited->minimumSize();
  }
  void refit() {
    if (!mLimited) return;
    takeWhatIsAsked();
    if (mWindow->testAttribute(Qt::WA_Moved) || desktop::framesAbsent()) {
      mLimited->setMinimumSize(mWantedMinimum);
      settle(mWindow);
      mWindow->resize(mWanted.expandedTo(mWindow->minimumSize()));
    }
    fitNow(mWindow, mLimited);
    keepFitted();
  }

  QWidget* mWindow;
  QPointer<QWidget> mLimited;
  QPointer<QWindow> mHandle;
  QSize mWanted, mWantedMinimum, mFittedSize, mFittedMinimum;
  bool mWatching = false;
};

}  // namespace

void fitToScreen(QWidget* window, QWidget* limited) {
  auto* fit = static_cast<ScreenFit*>(window->findChild<QObject*>(ScreenFit::kName, Qt::FindDirectChildrenOnly));
  if (!fit) fit = new ScreenFit(window, limited ? limited : window);
  fit->fit();
}

bool AnchoredControls::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize) apply();
  return QObject::eventFilter(watched, event);
}

}  // namespace tide
