#include "controls/ControlTable.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>

#include <algorithm>
#include <functional>
#include <map>

namespace tide {

QRect anchoredRect(const QRect& designed, unsigned anchors, QSize designedParent, QSize parentNow) {
  const int dx = parentNow.width() - designedParent.width();
  const int dy = parentNow.height() - designedParent.height();
  int x = designed.x(), y = designed.y(), w = designed.width(), h = designed.height();
  if ((anchors & AnchorLeft) && (anchors & AnchorRight))
    w += dx;
  else if (anchors & AnchorRight)
    x += dx;
  if ((anchors & AnchorTop) && (anchors & AnchorBottom))
    h += dy;
  else if (anchors & AnchorBottom)
    y += dy;
  return QRect(x, y, qMax(0, w), qMax(0, h));
}

AnchoredControls::AnchoredControls(QWidget* window) : QObject(window) { window->installEventFilter(this); }

void AnchoredControls::place(QWidget* control, const QRect& designed, unsigned anchors, QSize designedParent) {
  control->setGeometry(designed);
  if (anchors & (AnchorRight | AnchorBottom)) mPlaced.push_back({control, designed, anchors, designedParent});
}

void AnchoredControls::apply() const {
  for (const Placed& p : mPlaced) {
    if (!p.control) continue;
    QWidget* parent = p.control->parentWidget();
    p.control->setGeometry(anchoredRect(p.designed, p.anchors, p.designedParent, parent->size()));
  }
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

bool AnchoredControls::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize) apply();
  return QObject::eventFilter(watched, event);
}

}  // namespace tide
