// Ownership bookkeeping of components.
#include "platform/Classes.h"

#include <algorithm>

#include <QString>

// Ties a component's lifetime to its owner: it joins the owner's list when constructed and leaves
// it when destroyed, after deleting its own components from the back of its list.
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
  // Case is ignored and the first match in list order wins; components owned by these are not
  // searched.
  const QString wanted = QString::fromStdString(name);
  for (TComponent* c : components_)
    if (QString::fromStdString(c->Name()).compare(wanted, Qt::CaseInsensitive) == 0) return c;
  return nullptr;
}
