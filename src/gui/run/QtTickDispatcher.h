// Delivers the step timer's ticks to a QObject's thread (the GUI thread) through its event
// queue. The timer must be destroyed before the context object.
#pragma once

#include <QObject>

#include "core/run/TickDispatcher.h"

namespace velkon {

class TQtTickDispatcher final : public TTickDispatcher {
 public:
  explicit TQtTickDispatcher(QObject* context) : context_(context) {}
  void Post(std::function<void()> task) override;

 private:
  QObject* context_;
};

}  // namespace velkon
