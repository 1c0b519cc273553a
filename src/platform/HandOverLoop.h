#pragma once
// A UiLoop whose hand-overs travel as HandOver objects through a queue the derived loop chooses
// (its own, or the toolkit's event queue). invokeAndWait and post keep the UiLoop contract here,
// once; the derived loop only queues.

#include <functional>
#include <memory>

#include "platform/HandOver.h"
#include "platform/UiLoop.h"

namespace velmora {

class HandOverLoop : public UiLoop {
 public:
  bool invokeAndWait(std::function<void()> fn) final;
  void post(std::function<void()> fn) final;

 protected:
  // Queues the task for the UI thread and announces it; safe from any thread. When the loop is
  // closed it returns false and destroys the task unrun, which releases its waiter.
  virtual bool enqueue(std::unique_ptr<HandOver> task) = 0;
};

}  // namespace velmora
