// Ownership bookkeeping of components, and the handing on of errors that
// escape event handlers.
#include "platform/data/Classes.h"

#include <algorithm>
#include <utility>

#include <QString>

namespace {

TExceptionHandler& InstalledExceptionHandler() {
  static TExceptionHandler handler;
  return handler;
}

}  // namespace

void SetApplicationExceptionHandler(TExceptionHandler handler) {
  InstalledExceptionHandler() = std::move(handler);
}

void DispatchHandled(TObject* sender, const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    // Copied: the handler may replace itself while it runs.
    const TExceptionHandler handler = InstalledExceptionHandler();
    if (!handler) throw;
    handler(sender, std::current_exception());
  }
}

void DispatchEvent(const TNotifyEvent& event, TObject* sender) {
  if (event) DispatchHandled(sender, [&] { event(sender); });
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->insertComponent(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) owner_->removeComponent(this);
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    // The destructor removes `last` from this list through removeComponent.
    delete last;
  }
}

void TComponent::removeComponent(TComponent* c) {
  auto it = std::find(components_.begin(), components_.end(), c);
  if (it != components_.end()) components_.erase(it);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  const QString wanted = QString::fromStdString(name);
  for (TComponent* c : components_)
    if (QString::fromStdString(c->Name()).compare(wanted, Qt::CaseInsensitive) == 0) return c;
  return nullptr;
}
