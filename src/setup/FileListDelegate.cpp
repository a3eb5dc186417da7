/*
 * Paints one cell at a time in two layers: paintBackground draws the stripe, separator or
 * selection gradient in cell-local coordinates, and paint then draws the kind icon and the styled,
 * elided text on top. A cell counts as selected when Qt's state says so or the FileListView
 * reports the row selected. Kind icons come from a replaceable source and are cached per device
 * pixel ratio.
 */
#include "setup/FileListDelegate.h"

#include "controls/Resources.h"
#include "platform/Desktop.h"
#include "setup/FileListView.h"
#include "setup/core/FileListModel.h"

#include <QAbstractItemView>
#include <QPainter>

namespace tide {

namespace {

struct SelectionColours {
  QRgb top, bottom, line;
};

constexpr SelectionColours kActiveLight{0x5C93D5, 0x1553A9, 0x4580C8};
constexpr SelectionColours kActiveDark{0x2E496A, 0x0B2955, 0x234064};
constexpr SelectionColours kInactiveLight{0xB4B4B4, 0x898989, 0x979797};
constexpr SelectionColours kInactiveDark{0x5A5A5A, 0x454545, 0x4B4B4B};
constexpr QRgb kStripeLight = 0xECF3FE;
constexpr QRgb kStripeDark = 0x252525;
constexpr QRgb kSeparatorLight = 0xD9D9D9;
constexpr QRgb kSeparatorDark = 0x444444;
constexpr QRgb kHiddenText = 0x7F7F7F;

// Interpolates one colour channel linearly, from top at y = 0 to bottom at y = h; e.g. bottom 0,
// top 100, h 10, y 3 gives 0 * 0.3 + 100 * 0.7 = 70. A zero height gives top.
int channel(int bottom, int top, int y, int h) {
  const double t = h > 0 ? static_cast<double>(y) / h : 0.0;
  const double u = h > 0 ? static_cast<double>(h - y) / h : 1.0;
  return static_cast<int>(bottom * t + top * u);  // truncation toward zero
}

// The default IconSource. An enum value outside the four cases leaves p null and gives a null
// pixmap, which draws nothing.
QPixmap projectIcon(FileListDelegate::IconKind kind, qreal dpr) {
  const Picture* p = nullptr;
  switch (kind) {
    case FileListDelegate::IconKind::Folder:
      p = &folder();
      break;
    case FileListDelegate::IconKind::FolderAlias:
      p = &folder_alias();
      break;
    case FileListDelegate::IconKind::File:
      p = &page_white();
      break;
    case FileListDelegate::IconKind::FileAlias:
      p = &page_white_alias();
      break;
  }
  if (!p) return {};
  return resources::pixmapFor(*p, dpr);
}

}  // namespace

FileListDelegate::FileListDelegate(QObject* parent) : QStyledItemDelegate(parent), mIconSource(projectIcon) {}

// The cache is indexed by the enum's value (0 to 3). A change of device pixel ratio drops all four
// pixmaps at once. A null result is stored as null, so it is asked for again on the next paint.
QPixmap FileListDelegate::icon(IconKind kind, qreal devicePixelRatio) const {
  if (!mIconSource) return {};
  if (devicePixelRatio != mIconCacheDpr) {
    mIconCache = {};
    mIconCacheDpr = devicePixelRatio;
  }
  QPixmap& slot = mIconCache[static_cast<size_t>(kind)];
  if (slot.isNull()) slot = mIconSource(kind, devicePixelRatio);
  return slot;
}

// Only the height is fixed, so rows match the vertical header's section size; the width stays the
// base class's.
QSize FileListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  s.setHeight(RowHeight);
  return s;
}

void FileListDelegate::paintBackground(QPainter* painter, const QRect& cell, int row, int column, int columnCount,
                                       bool selected, bool activeAndEnabled, bool dark) {
  const int w = cell.width();
  const int h = cell.height();
  // Saving and translating puts the origin at the cell's top-left, so all drawing below uses
  // cell-local coordinates; antialiasing is off so one-pixel lines stay sharp.
  painter->save();
  painter->setClipRect(cell);
  painter->translate(cell.topLeft());
  painter->setRenderHint(QPainter::Antialiasing, false);
  if (selected) {
    const SelectionColours& set =
        activeAndEnabled ? (dark ? kActiveDark : kActiveLight) : (dark ? kInactiveDark : kInactiveLight);
    const QColor top(set.top), bottom(set.bottom);
    // The gradient is drawn as one horizontal line per y, each coloured by channel, so it runs
    // from the set's top colour to its bottom colour.
    for (int y = 0; y <= h; ++y) {
      painter->setPen(QColor(channel(bottom.red(), top.red(), y, h), channel(bottom.green(), top.green(), y, h),
                             channel(bottom.blue(), top.blue(), y, h)));
      painter->drawLine(0, y, w, y);
    }
    // The top line is drawn again in the set's line colour, over the gradient's first line.
    painter->setPen(QColor(set.line));
    painter->drawLine(0, 0, w, 0);
  } else {
    // Rows 0, 2, 4… get the stripe; odd rows keep the view's own background.
    if (row % 2 == 0) painter->fillRect(QRect(0, 0, w, h), QColor(dark ? kStripeDark : kStripeLight));
    // Every column but the last gets a one-pixel separator on its right edge.
    if (column < columnCount - 1) {
      painter->setPen(QPen(QColor(dark ? kSeparatorDark : kSeparatorLight), 1));
      painter->drawLine(w - 1, 0, w - 1, h);
    }
  }
  painter->restore();
}

void FileListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The list keeps its selection itself (Qt's own holds nothing): ask it.
  const auto* list = qobject_cast<const FileListView*>(option.widget);
  const bool selected = option.state.testFlag(QStyle::State_Selected) || (list && list->isRowSelected(index.row()));
  const bool active = option.state.testFlag(QStyle::State_Active) && option.state.testFlag(QStyle::State_Enabled);
  const bool dark = desktop::darkMode();
  // Without a model the column count falls back to FileListModel::ColumnCount, so the separator
  // rule still knows the last column.
  const int columnCount = index.model() ? index.model()->columnCount(index.parent()) : FileListModel::ColumnCount;
  paintBackground(painter, option.rect, index.row(), index.column(), columnCount, selected, active, dark);

  const auto* model = qobject_cast<const FileListModel*>(index.model());
  const FileListRow* row = nullptr;
  // An out-of-range row, or a row whose item is null, is painted as no row at all: no icon, and
  // text at offset 0.
  if (model && index.row() >= 0 && index.row() < model->size()) {
    row = &model->row(index.row());
    if (row->item.isNull()) row = nullptr;
  }

  QFont font = option.font;
  QColor textColour =
      option.palette.color(option.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled,
                           selected && active ? QPalette::HighlightedText : QPalette::Text);
  int offset = 0;
  QPixmap icon;
  int iconX = 0;
  if (row) {
    if (index.column() == FileListModel::NameColumn) {
      const int level = row->level;
      // The icon sits at the indentation and the text starts after it; at level 2 the icon is at x
      // = 32 and the text at 32 + 16 + 5 = 53.
      offset = IndentPerLevel * level + IconSize + TextGap;
      iconX = IndentPerLevel * level;
      // Hidden rows are greyed only while unselected, so selected text keeps the palette's colour.
      if (row->has(FileListRow::Hidden) && !selected) textColour = QColor(kHiddenText);
      IconKind kind;
      if (row->has(FileListRow::Alias)) {
        font.setItalic(true);
        // An alias is italic whatever its target, and its icon depends on whether the target is a
        // folder; a plain folder is bold.
        kind = row->has(FileListRow::TargetFolder) ? IconKind::FolderAlias : IconKind::FileAlias;
      } else if (row->has(FileListRow::Folder)) {
        font.setBold(true);
        kind = IconKind::Folder;
      } else {
        kind = IconKind::File;
      }
      // The ratio of the painted device picks the cached pixmap set; without a device 1.0 is used.
      const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
      icon = this->icon(kind, dpr);
    } else {
      offset = TextGap;
    }
  }

  painter->save();
  painter->setClipRect(option.rect);
  if (!icon.isNull()) {
    // The pixmap is drawn at its logical size; a 32 x 32 pixmap of ratio 2 fills 16 x 16, one
    // pixel below the cell top.
    const QSize logical = (QSizeF(icon.size()) / icon.devicePixelRatio()).toSize();
    painter->drawPixmap(QRect(option.rect.topLeft() + QPoint(iconX, 1), logical), icon);
  }
  const QString text = index.data(Qt::DisplayRole).toString();
  if (!text.isEmpty()) {
    painter->setFont(font);
    painter->setPen(textColour);
    QRect textRect = option.rect.adjusted(offset, 0, 0, 0);
    // When the indentation leaves no width in the cell, the text is skipped rather than elided to
    // nothing.
    if (textRect.width() > 0) {
      const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width());
      painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
  }
  painter->restore();
}

}  // namespace tide
