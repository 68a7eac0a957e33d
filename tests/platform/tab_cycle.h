// Drives the Tab key through a shown, active window and names the controls
// that take the focus.
#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/data/Classes.h"

// The names of the components that receive the focus, one Tab press after
// another starting from the focused widget, until the focus comes round to
// the first again (at most 40 presses).
inline std::vector<std::string> TabCycle() {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    QWidget* w = QApplication::focusWidget();
    while (w && !dynamic_cast<TComponent*>(w)) w = w->parentWidget();
    if (!w) break;
    const std::string name = dynamic_cast<TComponent*>(w)->Name();
    if (!names.empty() && name == names.front()) break;
    names.push_back(name);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  return names;
}
