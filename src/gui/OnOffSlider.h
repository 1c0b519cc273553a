#pragma once
// An on/off slider: a small track with a thumb and the captions "On" / "Off". It never changes
// its own state: a click only emits clicked(), and the view sets the state from the window model
// (the click handler runs before the state flips).

#include <QAbstractButton>

namespace velmora {

class OnOffSlider final : public QAbstractButton {
 public:
  explicit OnOffSlider(QWidget* parent = nullptr);

  bool isOn() const { return on_; }
  void setOn(bool on);
  QSize sizeHint() const override { return {50, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool on_ = false;
};

}  // namespace velmora
