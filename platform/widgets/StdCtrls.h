// The standard controls: label, static text, push button, edit box and
// check box.
//
// The button, edit box and check box host the matching Qt widget, which takes
// the keyboard and the mouse; their events reach the handlers through
// DispatchEvent, so that an error in a handler is reported and the program
// goes on.
#pragma once

#include <QPainter>
#include <QString>

#include <utility>

#include "platform/widgets/Controls.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

// A caption drawn from the control's top-left corner in its font. With
// AutoSize (the default) the control's size follows its text and font.
template <class Base>
class TTextControl : public Base {
 public:
  explicit TTextControl(TComponent* owner) : Base(owner) {}

  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& caption) {
    caption_ = caption;
    AdjustBounds();
    this->update();
  }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value) {
    autoSize_ = value;
    AdjustBounds();
  }
  void SetFont(const TFont& font) override {
    Base::SetFont(font);
    AdjustBounds();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    TControlText(this->Font()).Draw(painter, this->rect(), Qt::AlignLeft | Qt::AlignTop, caption_);
  }

 private:
  void AdjustBounds() {
    if (autoSize_) this->resize(TControlText(this->Font()).Extent(caption_));
  }

  QString caption_;
  bool autoSize_ = true;
};

// A text painted on the parent's surface.
class TLabel : public TTextControl<TGraphicControl> {
 public:
  using TTextControl::TTextControl;
};

// A windowed text that takes no focus.
class TStaticText : public TTextControl<TWinControl> {
 public:
  using TTextControl::TTextControl;
};

// A push button; OnClick runs when the user presses it.
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);

  QString Caption() const;
  void SetCaption(const QString& caption);

  const TNotifyEvent& OnClick() const { return onClick_; }
  void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }
  // Runs OnClick as a press of the button does; an error propagates.
  void Click();

 protected:
  // For buttons with a face of their own (TBitBtn); takes ownership.
  TButton(TComponent* owner, QPushButton* face);
  QPushButton* Face() const { return face_; }

 private:
  QPushButton* face_;
  TNotifyEvent onClick_;
};

// A one-line edit box.
class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner);

  QString Text() const;
  void SetText(const QString& text);

 private:
  QLineEdit* edit_;
};

// A check box with its caption to the right of the box.
class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* owner);

  QString Caption() const;
  void SetCaption(const QString& caption);
  bool Checked() const;
  void SetChecked(bool value);

 protected:
  // For boxes with a face of their own (TDBCheckBox); takes ownership.
  TCheckBox(TComponent* owner, QCheckBox* face);
  QCheckBox* Face() const { return box_; }

 private:
  QCheckBox* box_;
};
