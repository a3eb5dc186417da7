#pragma once
// A pair of stacked arrow buttons beside a field: a press in the upper half
// raises up(), in the lower half down(). Takes no focus, like the arrows of
// a spin box, so tabbing passes over it to the next field.
#include <QWidget>

namespace tide {

class UpDownArrows : public QWidget {
  Q_OBJECT
public:
  explicit UpDownArrows(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {13, 23}; }

signals:
  void up();
  void down();

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

private:
  int mPressed = 0;  // 1 upper half held, -1 lower half held
};

}  // namespace tide
