// Components and their ownership, the event signature every handler uses,
// and the route by which an error escaping a handler reaches the user.
//
// A TComponent may own other components: they are destroyed with it, the last
// created first. A component that is destroyed earlier leaves its owner's
// list by itself, so nothing is destroyed twice.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

class TObject {
 public:
  virtual ~TObject() = default;
};

// A handler of a plain notification; `sender` is the object that raised it.
using TNotifyEvent = std::function<void(TObject* sender)>;

// Receives an error that escaped a handler. The application object installs
// one that shows the error to the user, after which the program goes on.
using TExceptionHandler = std::function<void(TObject* sender, std::exception_ptr error)>;
void SetApplicationExceptionHandler(TExceptionHandler handler);

// Runs `action`, the work of one event that arrived from the window system,
// and hands an error escaping it to the installed handler. Without a handler
// the error propagates. Code that calls a handler from another handler calls
// it directly, so that an error ends the outer handler too.
void DispatchHandled(TObject* sender, const std::function<void()>& action);

// Fires `event`, when assigned, through DispatchHandled.
void DispatchEvent(const TNotifyEvent& event, TObject* sender);

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(index); }
  // The owned component of that name (case-insensitive), or nullptr.
  TComponent* FindComponent(const std::string& name) const;

 protected:
  // Destroys the owned components now, the last created first. A derived
  // class whose members the components use calls this from its destructor.
  void DestroyComponents();

 private:
  void insertComponent(TComponent* c) { components_.push_back(c); }
  void removeComponent(TComponent* c);

  TComponent* owner_;
  std::string name_;
  std::vector<TComponent*> components_;
};
