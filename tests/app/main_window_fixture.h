// A main window created on a chosen "today", shown offscreen, with the error
// boxes it would show collected instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/dovek.h"

struct ShownErrorBox {
  QString title, text;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
};

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->SetErrorBoxPresenter([this](QMessageBox& box) {
      boxes_.push_back({box.windowTitle(), box.text(), box.icon(), box.standardButtons()});
    });
  }

  void TearDown() override {
    form_.reset();
    SetDateSource(nullptr);
    Application->SetErrorBoxPresenter(nullptr);
  }

  // Creates the window with the local clock reading `today`, and shows it.
  void Open(int year, int month, int day) {
    const TDateTime today = EncodeDate(year, month, day);
    SetDateSource([today] { return today; });
    form_.reset(new TForm1(Application));
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  template <class T = TControl>
  T* Find(const std::string& name) const {
    return dynamic_cast<T*>(form_->FindComponent(name));
  }

  QString Header() const { return form_->MonthandYear->Caption(); }

  void Click(TButton* button) { QTest::mouseClick(button->InputWidget(), Qt::LeftButton); }

  std::unique_ptr<TForm1> form_;
  std::vector<ShownErrorBox> boxes_;
};
