/*
 * Post returns before the task runs, even on the context's own thread.
 */
#include "gui/run/QtTickDispatcher.h"

#include <QMetaObject>
#include <utility>

namespace velkon {

void TQtTickDispatcher::Post(std::function<void()> task) {
  QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

}  // namespace velkon
