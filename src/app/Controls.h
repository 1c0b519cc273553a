#pragma once
// The kinds of control the window model holds. They carry only state; the Qt view mirrors them.
// Every change is reported to the form's ChangeSink so that the view can refresh.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/TStringList.h"

namespace velmora {

// Colours in the platform's 0x00BBGGRR form (red in the low byte).
using TColor = std::uint32_t;
inline constexpr TColor clBlue = 0xFF0000;    // NOLINT(readability-identifier-naming)
inline constexpr TColor clYellow = 0x00FFFF;  // NOLINT(readability-identifier-naming)
inline constexpr TColor clGreen = 0x008000;   // NOLINT(readability-identifier-naming)
inline constexpr TColor clRed = 0x0000FF;     // NOLINT(readability-identifier-naming)

class ChangeSink {
 public:
  virtual ~ChangeSink() = default;
  virtual void controlChanged() = 0;
};

class TControl {  // NOLINT(readability-identifier-naming)
 public:
  explicit TControl(ChangeSink& sink) : sink_(&sink) {}
  virtual ~TControl() = default;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  bool Enabled() const { return enabled_; }  // NOLINT(readability-identifier-naming)
  void setEnabled(bool enabled) { set(enabled_, enabled); }

 protected:
  template <typename T>
  void set(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    sink_->controlChanged();
  }
  ChangeSink& sink() { return *sink_; }

 private:
  ChangeSink* sink_;
  bool enabled_ = true;
};

// Labels, group boxes and buttons: a caption and an enabled state.
class TLabel : public TControl {  // NOLINT(readability-identifier-naming)
 public:
  TLabel(ChangeSink& sink, std::string caption) : TControl(sink), caption_(std::move(caption)) {}
  const std::string& Caption() const { return caption_; }  // NOLINT(readability-identifier-naming)
  void setCaption(std::string caption) { set(caption_, std::move(caption)); }

 private:
  std::string caption_;
};

// A push button: a label the user can press. The form runs OnClick (TForm1::click), never the view.
class TButton : public TLabel {  // NOLINT(readability-identifier-naming)
 public:
  using TLabel::TLabel;
  std::function<void()> OnClick;  // NOLINT(readability-identifier-naming)
};

class TEdit : public TControl {  // NOLINT(readability-identifier-naming)
 public:
  TEdit(ChangeSink& sink, std::string text) : TControl(sink), text_(std::move(text)) {}
  void setText(std::string text) { set(text_, std::move(text)); }
  const std::string& Text() const { return text_; }  // NOLINT(readability-identifier-naming)

 private:
  std::string text_;
};

class TRadioButton;

// One exclusive group: checking a button unchecks the others; unchecking touches no other.
class RadioGroup {
 public:
  void add(TRadioButton* button) { buttons_.push_back(button); }
  const std::vector<TRadioButton*>& buttons() const { return buttons_; }

 private:
  std::vector<TRadioButton*> buttons_;
};

class TRadioButton : public TControl {  // NOLINT(readability-identifier-naming)
 public:
  TRadioButton(ChangeSink& sink, RadioGroup& group, std::string caption, bool checked)
      : TControl(sink), group_(&group), caption_(std::move(caption)), checked_(checked) {
    group.add(this);
  }
  const std::string& Caption() const { return caption_; }  // NOLINT(readability-identifier-naming)
  bool Checked() const { return checked_; }                // NOLINT(readability-identifier-naming)
  void setChecked(bool checked) {
    if (checked)
      for (TRadioButton* other : group_->buttons())
        if (other != this) other->set(other->checked_, false);
    set(checked_, checked);
  }

 private:
  RadioGroup* group_;
  std::string caption_;
  bool checked_;
};

// A pick-only drop-down list.
class TComboBox : public TControl {  // NOLINT(readability-identifier-naming)
 public:
  TComboBox(ChangeSink& sink, std::vector<std::string> items) : TControl(sink), items_(std::move(items)) {}
  const std::vector<std::string>& Items() const { return items_; }  // NOLINT(readability-identifier-naming)
  int ItemIndex() const { return index_; }                          // NOLINT(readability-identifier-naming)
  // An index outside the list leaves no item selected.
  void setItemIndex(int index) {
    set(index_, index >= 0 && index < static_cast<int>(items_.size()) ? index : -1);
  }
  // The selected item's text; empty when none is selected.
  std::string Text() const { return index_ >= 0 ? items_[static_cast<std::size_t>(index_)] : std::string(); }  // NOLINT

 private:
  std::vector<std::string> items_;
  int index_ = -1;
};

// An on/off slider. A click runs OnClick first and flips the state once it has returned, so the
// handler sees the state the user clicked on (TForm1::click).
class TSlider : public TControl {  // NOLINT(readability-identifier-naming)
 public:
  using TControl::TControl;
  bool SliderOn() const { return on_; }  // NOLINT(readability-identifier-naming)
  void setSliderOn(bool on) { set(on_, on); }

  std::function<void()> OnClick;  // NOLINT(readability-identifier-naming)

 private:
  bool on_ = false;
};

class TShape : public TControl {  // NOLINT(readability-identifier-naming)
 public:
  using TControl::TControl;
  TColor BrushColor() const { return color_; }  // NOLINT(readability-identifier-naming)
  void setBrushColor(TColor color) { set(color_, color); }

 private:
  TColor color_ = 0xFFFFFF;
};

class TMemo : public TControl {  // NOLINT(readability-identifier-naming)
 public:
  using TControl::TControl;
  TStringList& Lines() { return lines_; }  // NOLINT(readability-identifier-naming)
  const TStringList& Lines() const { return lines_; }
  std::string Text() const { return lines_.Text(); }  // NOLINT(readability-identifier-naming)
  void Clear() { lines_.Clear(); }                    // NOLINT(readability-identifier-naming)

 private:
  TStringList lines_;
};

}  // namespace velmora
