#pragma once
// The status lamp: a 15 x 15 rounded rectangle filled with a colour in the platform's
// 0x00BBGGRR form.

#include <QWidget>
#include <cstdint>

namespace velmora {

QColor colorFromBgr(std::uint32_t bgr);

class StatusLamp final : public QWidget {
 public:
  explicit StatusLamp(QWidget* parent = nullptr) : QWidget(parent) {}
  std::uint32_t color() const { return color_; }
  void setColor(std::uint32_t bgr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::uint32_t color_ = 0xFFFFFF;
};

}  // namespace velmora
