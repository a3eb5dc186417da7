#pragma once
// Paints every cell of the file list: stripes, column separators and the
// selection gradient (light and dark, active and inactive), and in the name
// column the indentation, the kind icon and the text style of the item's kind.
// Painting reads only the row record: no file-system call ever happens here.
#include <QPixmap>
#include <QStyledItemDelegate>
#include <array>
#include <functional>

namespace tide {

class FileListDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  enum class IconKind { Folder, FolderAlias, File, FileAlias };
  // Gives the 16 x 16 icon of a kind for a device pixel ratio; a null pixmap draws nothing.
  using IconSource = std::function<QPixmap(IconKind, qreal devicePixelRatio)>;

  static constexpr int RowHeight = 18;
  static constexpr int IconSize = 16;
  static constexpr int IndentPerLevel = 16;
  static constexpr int TextGap = 5;

  explicit FileListDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Replaces where the kind icons come from (the project pictures by default).
  void setIconSource(IconSource source) {
    mIconSource = std::move(source);
    mIconCache = {};
  }

  // The cell background alone (exposed for the pixel tests).
  static void paintBackground(QPainter* painter, const QRect& cell, int row, int column, int columnCount, bool selected,
                              bool activeAndEnabled, bool dark);

private:
  // Converting a picture to a pixmap per painted cell is wasted work: the four
  // kind icons are kept for the last device pixel ratio. A missing picture is
  // not kept, so it is asked for again once the project pictures appear.
  QPixmap icon(IconKind kind, qreal devicePixelRatio) const;

  IconSource mIconSource;
  mutable std::array<QPixmap, 4> mIconCache;
  mutable qreal mIconCacheDpr = 0;
};

}  // namespace tide
